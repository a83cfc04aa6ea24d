#pragma once
// The picture import panel: jpg and png files and folders, several at once. QFileDialog has no
// mode that takes files and folders together; this panel lists both and, when confirmed, takes
// what is selected in its list (folders included) and what is typed in its name field.

#include <QFileDialog>
#include <QStringList>

class LearnLegacyPanel : public QFileDialog
{
    Q_OBJECT
public:
    // A new panel, already open as a window-modal dialog on `window`'s window (on its own without
    // one). Its ending does nothing: whoever keeps the panel reads chosenPaths() then. It lives
    // as long as that window.
    static LearnLegacyPanel *openPanel(QWidget *window);

    explicit LearnLegacyPanel(QWidget *parent = nullptr);

    // What the panel was confirmed with: absolute paths of folders and jpg or png files.
    QStringList chosenPaths() const { return m_chosen; }

    void accept() override;

private:
    static bool takes(const QString &path);

    QStringList m_chosen;
};
