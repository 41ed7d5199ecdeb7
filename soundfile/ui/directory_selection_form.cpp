/*
 * A modal dialog for picking a directory, made of a box of mounted volumes, a list that shows the
 * current directory's path folder by folder followed by its readable sub-folders, and a label with
 * the current directory. Every change of directory goes through SetDirectory, whether it comes
 * from the drive box, an activated list item or a caller. SetDirectory normalizes the path,
 * matches the drive box to it and rebuilds the list with FillDirectoryList. Each list item keeps
 * its full target path under PathRole, so activating an item needs no parsing of its indented
 * text.
 */
#include "soundfile/ui/directory_selection_form.h"

#include "forms/form_support.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>

TDirectorySelectionForm* DirectorySelectionForm = nullptr;

namespace {

constexpr int PathRole = Qt::UserRole;

}  // namespace

TDirectorySelectionForm::TDirectorySelectionForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // Only the first instance registers itself; the destructor unregisters only that one.
    if (!DirectorySelectionForm)
        DirectorySelectionForm = this;
    setObjectName(QStringLiteral("DirectorySelectionForm"));
    setWindowTitle(QStringLiteral("Select A Directory..."));
    setFont(PLFormFont());
    setFixedSize(ClientWidth, ClientHeight);

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setGeometry(5, 8, 243, 21);
    // Volumes that are not valid or not ready are left out; each item holds the root path as both
    // text and data, and SetDirectory matches that data with findData.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            DriveComboBox1->addItem(volume.rootPath(), volume.rootPath());
    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setGeometry(5, 32, 243, 177);
    Panel1 = new QFrame(this);
    Panel1->setGeometry(5, 213, 243, 20);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label1 = new QLabel(Panel1);
    Label1->setGeometry(4, 3, 235, 14);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setGeometry(82, 241, 75, 25);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(167, 241, 75, 25);

    connect(DriveComboBox1, &QComboBox::activated, this, [this] { DriveChanged(); });
    connect(DirectoryListBox1, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { OpenItem(item); });
    connect(OkButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    // The dialog opens on the process's current directory.
    SetDirectory(QDir::currentPath());
    PLCentreOnScreen(*this);
}

TDirectorySelectionForm::~TDirectorySelectionForm()
{
    if (DirectorySelectionForm == this)
        DirectorySelectionForm = nullptr;
}

void TDirectorySelectionForm::SetDirectory(const QString& path)
{
    const QFileInfo info(path);
    directory = QDir::cleanPath(info.absoluteFilePath());
    const QString root = QStorageInfo(directory).rootPath();
    // The blocker keeps the box's change signals quiet while it is set to match; a root that is
    // not listed gives findData -1, and the box stays as it was.
    const QSignalBlocker blocker(DriveComboBox1);
    const int at = DriveComboBox1->findData(root);
    if (at >= 0)
        DriveComboBox1->setCurrentIndex(at);
    FillDirectoryList();
}

void TDirectorySelectionForm::FillDirectoryList()
{
    DirectoryListBox1->clear();
    // The path folder by folder, each indented one step further, then the
    // current directory's sub-folders one step further still.
    QStringList parts = directory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    auto add = [this](const QString& text, const QString& target, int depth) {
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + text, DirectoryListBox1);
        item->setData(PathRole, target);
        return item;
    };
    QListWidgetItem* current = add(QStringLiteral("/"), path, 0);
    int depth = 1;
    for (const QString& part : parts) {
        path = QDir::cleanPath(path + QLatin1Char('/') + part);
        current = add(part, path, depth++);
    }
    const QDir dir(directory);
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name))
        add(sub, QDir::cleanPath(directory + QLatin1Char('/') + sub), depth);
    DirectoryListBox1->setCurrentItem(current);
    Label1->setText(directory);
}

void TDirectorySelectionForm::DriveChanged()
{
    const QString root = DriveComboBox1->currentData().toString();
    // An item without data gives an empty root and is ignored.
    if (!root.isEmpty())
        SetDirectory(root);
}

void TDirectorySelectionForm::OpenItem(QListWidgetItem* item)
{
    if (item)
        SetDirectory(item->data(PathRole).toString());
}
