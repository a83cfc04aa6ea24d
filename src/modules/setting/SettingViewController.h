#pragma once
// The settings sheet: a title, a red close button, a side list of three rows and the page of the
// selected row (the compact device test, the resource folder, About). Each change of row makes a
// new page and lets the old one go. Closing logs "退出设置页面" and posts
// "SettingViewControllerDidCloseNotification", once.

#include <QPointer>
#include <QWidget>

class NSHoverButton;
class QLabel;
class QListWidget;
class SettingTitleCell;

class SettingViewController : public QWidget
{
    Q_OBJECT
    // Written before the sheet is first shown, the row it opens on.
    Q_PROPERTY(int selectedRow READ selectedRow WRITE setSelectedRow)
public:
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 520;

    explicit SettingViewController(QWidget *parent = nullptr);
    ~SettingViewController() override;

    static SettingViewController *loadFromStoryboard();

    NSHoverButton *closeButton() const { return m_closeButton; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QListWidget *tableView() const { return m_tableView; }
    QWidget *containerView() const { return m_containerView; }
    QWidget *currentSubControlelr() const { return m_currentSubControlelr; }
    SettingTitleCell *cellAt(int row) const;

    int selectedRow() const { return m_selectedRow; }
    // Every assignment shows the row's page (a new one) when the row is one of the three; before
    // the sheet has loaded, it chooses the row it opens on (the About item opens row 2).
    void setSelectedRow(int row);
    // Fills the list and shows the first page; runs once, when the sheet is first shown.
    void viewDidLoad();

    void closeHandle();
    // The table's selection moved (click or keyboard).
    void tableViewSelectionIsChanging(int newRow);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void showSubController(int row);
    void removeCurrentSubController();
    void viewDidDisappear();

    NSHoverButton *m_closeButton;
    QLabel *m_titleLabel;
    QListWidget *m_tableView;
    QWidget *m_containerView;
    QPointer<QWidget> m_currentSubControlelr;
    int m_selectedRow = 0;
    int m_initialRow = 0;
    bool m_loaded = false;
    bool m_disappeared = false;
    QPoint m_dragOffset;
};
