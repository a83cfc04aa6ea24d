#pragma once
// The reward cup: the animated picture drawn at its own size or smaller, centred in the view, so
// that it shrinks into a tile as the view's frame does.

#include <QWidget>

class QMovie;

class LearnCupView : public QWidget
{
    Q_OBJECT
public:
    explicit LearnCupView(QWidget *parent = nullptr);

    // Whether the picture could be loaded.
    bool hasImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMovie *m_movie;
};
