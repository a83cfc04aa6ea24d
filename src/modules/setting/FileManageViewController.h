#pragma once
// The resource-folder page: the courseware root, and buttons to choose another root for this
// run, to open it, and to clear the courseware that the downloads put there.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class FileManageViewController : public QWidget {
    Q_OBJECT
public:
    explicit FileManageViewController(QWidget *parent = nullptr);
    ~FileManageViewController() override;

    static FileManageViewController *loadFromStoryboard();

    QLabel *resourceLabel() const { return resourceLabel_; }
    QLineEdit *pathTextField() const { return pathTextField_; }
    QPushButton *changeFolderButton() const { return changeFolderButton_; }
    QPushButton *openFolderButton() const { return openFolderButton_; }
    QPushButton *clearButton() const { return clearButton_; }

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
    QLabel *resourceLabel_;
    QLineEdit *pathTextField_;
    QPushButton *changeFolderButton_;
    QPushButton *openFolderButton_;
    QPushButton *clearButton_;
};
