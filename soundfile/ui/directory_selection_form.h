// The "Select A Directory..." dialog: a drive (mounted volume) box, a
// directory list that shows the current directory's path folder by folder
// and its sub-folders, and the current directory under them. The settings
// dialog shows it modally and takes Directory() after OK.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QString>

// GUI thread.
class TDirectorySelectionForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 253;
    static constexpr int ClientHeight = 269;

    // Becomes DirectorySelectionForm when that is null.
    explicit TDirectorySelectionForm(QWidget* owner = nullptr);
    ~TDirectorySelectionForm() override;

    // The directory list's current directory (absolute, without a trailing
    // "/" except for the root).
    QString Directory() const { return directory; }
    // Makes path the current directory (and its volume the drive box's).
    void SetDirectory(const QString& path);

    QComboBox* DriveComboBox1;
    QListWidget* DirectoryListBox1;
    QFrame* Panel1;
    QLabel* Label1;
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    void FillDirectoryList();
    void DriveChanged();
    void OpenItem(QListWidgetItem* item);

    QString directory;  // the current directory
};

// The program's directory selection dialog (null while none exists).
extern TDirectorySelectionForm* DirectorySelectionForm;
