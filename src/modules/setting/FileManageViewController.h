#pragma once
// The resource-folder page: the courseware root, and buttons to choose another root for this
// run, to open it, and to clear the courseware that the downloads put there.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class FileManageViewController : public QWidget
{
    Q_OBJECT
public:
    explicit FileManageViewController(QWidget *parent = nullptr);
    ~FileManageViewController() override;

    static FileManageViewController *loadFromStoryboard();

    QLabel *resourceLabel() const { return m_resourceLabel; }
    QLineEdit *pathTextField() const { return m_pathTextField; }
    QPushButton *changeFolderButton() const { return m_changeFolderButton; }
    QPushButton *openFolderButton() const { return m_openFolderButton; }
    QPushButton *clearButton() const { return m_clearButton; }

    void changeFolderHandle();
    void openFolderHandle();
    // Asks first; confirmed, removes the downloaded material folders under the root.
    void clearResourcesHandle();

    // The folders directly under `root` that the downloads made (marked, real folders, no links).
    static QStringList downloadedFolders(const QString &root);
    static void removeDownloadedFolders(const QString &root);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_resourceLabel;
    QLineEdit *m_pathTextField;
    QPushButton *m_changeFolderButton;
    QPushButton *m_openFolderButton;
    QPushButton *m_clearButton;
};
