// The picture import panel: opened on a window at once, it takes folders beside jpg and png files,
// several at once, and nothing of another kind.

#include "general/views/LearnLegacyPanel.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each test a temporary folder with a subfolder, two pictures (one with an upper-case
// extension) and a text file, plus a window that owns the panels opened on it.
class LearnLegacyPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (const char *name : {"a.jpg", "B.PNG", "c.txt"}) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
        window.resize(800, 600);
        window.show();
    }

    // A panel on the window, showing the folder once its list has been read.
    LearnLegacyPanel *open()
    {
        LearnLegacyPanel *panel = LearnLegacyPanel::openPanel(&window);
        panel->setDirectory(folder.path());
        // The model belongs to Qt's own file dialog and reads the folder in the background, so
        // rows turn up only while events are processed. The wait is for three: sub, a.jpg and
        // B.PNG. If the text file is listed as well there are four, hence "at least".
        auto *model = panel->findChild<QFileSystemModel *>();
        const QString path = folder.path();
        // The folder and the two pictures; the text file is hidden or shown disabled.
        EXPECT_TRUE(testsupport::waitUntil([model, path] { return model->rowCount(model->index(path)) >= 3; }));
        const QModelIndex text = model->index(path + QStringLiteral("/c.txt"));
        // An invalid index means the text file is filtered out. The flags matter only when it is
        // listed, and then it must not be selectable.
        EXPECT_FALSE(text.isValid() && (model->flags(text) & Qt::ItemIsSelectable));
        return panel;
    }

    // Selects through the view's selection model, as a user picking several entries would. The
    // indexes come straight from the file system model, which works only while the view shows that
    // model without a proxy in between.
    static void select(LearnLegacyPanel *panel, const QStringList &paths)
    {
        auto *model = panel->findChild<QFileSystemModel *>();
        auto *list = panel->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        list->selectionModel()->clearSelection();
        for (const QString &path : paths)
            list->selectionModel()->select(model->index(path), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    static QPushButton *selectButton(LearnLegacyPanel *panel)
    {
        // The button is found by its standard role, Open, which does not depend on the label the
        // panel gives it.
        return panel->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
    }

    // Cleaned so that the string can be compared directly with the paths the panel returns.
    QString path(const char *name) const { return QDir::cleanPath(folder.filePath(name)); }

    // Declared before the window and so destroyed after it: the panels are gone before the folder
    // is removed from disk.
    QTemporaryDir folder;
    QWidget window;
};

} // namespace

TEST_F(LearnLegacyPanelTest, OpensAtOnceAsAWindowModalPanelOnTheWindow)
{
    QPointer<LearnLegacyPanel> panel = LearnLegacyPanel::openPanel(&window);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QString("Select"));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("message"))->text(),
              QString("Import one or more files or directories."));
    EXPECT_EQ(panel->nameFilters(), QStringList{"Images (*.jpg *.png)"});
    panel->reject();
    // Its ending does nothing to it: the caller may still read it.
    EXPECT_FALSE(panel->isVisible());
    // The QPointer would be null if closing deleted the panel, and reading chosenPaths() would
    // then be invalid.
    EXPECT_TRUE(panel);
    EXPECT_TRUE(panel->chosenPaths().isEmpty());
}

TEST_F(LearnLegacyPanelTest, TakesFoldersAndPicturesSeveralAtOnceAndNothingElse)
{
    // A case either selects entries in the list or types a name; a non-empty typed text decides
    // which.
    struct Case
    {
        const char *name;
        QStringList selected;
        QString typed;
        QStringList chosen; // empty: the panel stays open
    };
    const QList<Case> cases = {
        {"a folder and a picture", {path("sub"), path("a.jpg")}, {}, {path("a.jpg"), path("sub")}},
        {"a folder alone", {path("sub")}, {}, {path("sub")}},
        {"pictures of either case", {path("a.jpg"), path("B.PNG")}, {}, {path("B.PNG"), path("a.jpg")}},
        {"a picture typed", {}, "a.jpg", {path("a.jpg")}},
        {"a text file typed", {}, "c.txt", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<LearnLegacyPanel> panel = open();
        if (!c.typed.isEmpty()) {
            auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setFocus();
            name->clear();
            QTest::keyClicks(name, c.typed);
            // The typed name is relative, so it is resolved against the folder the panel shows:
            // "a.jpg" becomes the full path of the picture there.
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            select(panel, c.selected);
            ASSERT_TRUE(selectButton(panel)->isEnabled());
            selectButton(panel)->click();
        }
        QStringList chosen = panel->chosenPaths();
        // The order of the selection is not part of the check. Sorting compares character codes,
        // so "B.PNG" comes before "a.jpg", and the expected lists are written in that order.
        chosen.sort();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(panel->isVisible(), c.chosen.isEmpty());
        // A refused entry leaves the panel open; it is closed here so that the next case does not
        // open its panel beside a modal one.
        if (panel->isVisible())
            panel->reject();
    }
}
