#pragma once
// The card of one student of the selected lesson in the lesson pane: avatar, nickname, grade
// level, id, gender and age. Its content comes from the factory "StudentView" (the card's
// interface resource); the card styles itself and turns a Student record into the labels' texts.

#include "general/views/NSImageView.h"
#include "models/Student.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>


// The card's look.
struct StudentUX
{
    static constexpr qreal cornerRadius = 4.0;
    static QColor backgroundColor() { return Qt::white; }
    static QColor shadowColor() { return QColor::fromRgbF(0, 0, 0, 0.3f); }
    static constexpr qreal shadowBlurRadius = 4.0;
};

class StudentView : public QWidget
{
    Q_OBJECT
public:
    // The name of the content factory and the object names of the outlets it must build.
    static const QString kNibName;

    explicit StudentView(QWidget *parent = nullptr);

    // The content built by the default factory (also what the factory registers).
    static QWidget *buildDefaultContent();
    static void registerDefaultNib();

    // Outlets: null while the content could not be loaded or lacks that view.
    NSImageView *imageView() const { return m_imageView; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *levelLabel() const { return m_levelLabel; }
    QLabel *idLabel() const { return m_idLabel; }
    QLabel *genderValueLabel() const { return m_genderValueLabel; }
    QLabel *ageValueLabel() const { return m_ageValueLabel; }

    const std::optional<Student> &student() const { return m_student; }
    // Every assignment refills the card; nil keeps what it shows.
    void setStudent(const std::optional<Student> &student);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadContent();
    void awakeFromNib();
    void fill();

    QPointer<QWidget> m_content;
    QPointer<NSImageView> m_imageView;
    QPointer<QLabel> m_nameLabel;
    QPointer<QLabel> m_levelLabel;
    QPointer<QLabel> m_idLabel;
    QPointer<QLabel> m_genderValueLabel;
    QPointer<QLabel> m_ageValueLabel;
    std::optional<Student> m_student;
};
