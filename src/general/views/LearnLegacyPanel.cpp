#include "general/views/LearnLegacyPanel.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QStringList kImageSuffixes = {QStringLiteral("jpg"), QStringLiteral("png")};
}

LearnLegacyPanel *LearnLegacyPanel::openPanel(QWidget *window)
{
    auto *panel = new LearnLegacyPanel(window ? window->window() : nullptr);
    panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    panel->open();
    return panel;
}

LearnLegacyPanel::LearnLegacyPanel(QWidget *parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("LearnLegacyPanel"));
    // Only Qt's own dialog can be taught to take folders beside files.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilter(QStringLiteral("Images (*.jpg *.png)"));
    setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    const QString message = QStringLiteral("Import one or more files or directories.");
    setWindowTitle(message);
    auto *label = new QLabel(message, this);
    label->setObjectName(QStringLiteral("message"));
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    // Several items at once, folders as well as files, in both of the dialog's views.
    for (QAbstractItemView *view : findChildren<QAbstractItemView *>()) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The dialog enables its button for files only; a selected folder counts here too. Runs
        // after the dialog's own handling of the same change.
        if (view->selectionModel())
            connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, view] {
                if (!view->selectionModel()->selectedRows().isEmpty())
                    if (auto *box = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")))
                        if (QPushButton *button = box->button(QDialogButtonBox::Open))
                            button->setEnabled(true);
            });
    }
}

bool LearnLegacyPanel::takes(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    return info.isFile() && kImageSuffixes.contains(info.suffix(), Qt::CaseInsensitive);
}

void LearnLegacyPanel::accept()
{
    QStringList chosen;
    auto add = [&chosen](const QString &path) {
        const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (takes(clean) && !chosen.contains(clean))
            chosen.append(clean);
    };
    // The dialog itself hands on only files: the folders come from its list's selection.
    auto *model = findChild<QFileSystemModel *>();
    auto *list = findChild<QAbstractItemView *>(QStringLiteral("listView"));
    auto *tree = findChild<QAbstractItemView *>(QStringLiteral("treeView"));
    QAbstractItemView *view = tree && tree->isVisible() ? tree : list;
    if (model && view && view->selectionModel()) {
        for (const QModelIndex &index : view->selectionModel()->selectedRows()) {
            if (index.model() == model)
                add(model->filePath(index));
        }
    }
    auto *nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const bool typed = nameField && !nameField->text().trimmed().isEmpty();
    if (typed) {
        for (const QString &file : selectedFiles())
            add(file);
    }
    if (chosen.isEmpty()) {
        // A typed file of another kind is not taken; a name that does not exist gets the
        // dialog's own warning.
        if (typed) {
            for (const QString &file : selectedFiles())
                if (QFileInfo::exists(file))
                    return;
        }
        QFileDialog::accept();
        return;
    }
    m_chosen = chosen;
    emit filesSelected(chosen);
    QDialog::accept();
}
