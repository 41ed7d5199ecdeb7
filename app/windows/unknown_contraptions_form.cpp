/*
 * Builds the dialog that reports contraption types a document or paste uses but that are
 * unavailable, and fills it for each report. The constructor lays out the icon, the explanation, a
 * two-column list and OK with the document wording. ShowList then swaps the caption and
 * explanation for the case at hand, rebuilds the rows through FillList and runs the dialog
 * modally, so one instance can serve every report.
 */
#include "app/windows/unknown_contraptions_form.h"

#include "forms/artwork.h"
#include "forms/form_support.h"

#include <QHeaderView>

#include <algorithm>
#include <utility>

TUnknownContraptionsForm* UnknownContraptionsForm = nullptr;

namespace {

// Any value other than Paste gets the document caption.
QString Caption(PLUnavailableIn where)
{
    return where == PLUnavailableIn::Paste ? QStringLiteral("Paste Contains Unavailable Contraptions")
                                           : QStringLiteral("Document Contains Unavailable Contraptions");
}

// One entry per memo line, with the two paragraphs parted by an empty entry.
QStringList Explanation(PLUnavailableIn where)
{
    if (where == PLUnavailableIn::Paste)
        return {QStringLiteral("The pasted patch fragment makes use of contraptions that are unavailable. "),
                QStringLiteral("They were left out of the paste together with their wires; the rest of "),
                QStringLiteral("the fragment was added to the document."),
                QString(),
                QStringLiteral("Unavailable contraptions used by the fragment are listed below, these are "),
                QStringLiteral("likely to be third-party plugins.")};
    return {QStringLiteral("The selected Ulmatra document could not be opened successfully as "),
            QStringLiteral("it makes use of contraptions that are unavailable. The available portions of "),
            QStringLiteral("the document will be loaded into a new untitled document."),
            QString(),
            QStringLiteral("Unavailable contraptions used by this document are listed below, these are "),
            QStringLiteral("likely to be third-party plugins. To open the document successfully, exit "),
            QStringLiteral("Ulmatra and install the listed plugins.")};
}

}  // namespace

TUnknownContraptionsForm::TUnknownContraptionsForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // Registers itself only when no dialog is registered; the destructor clears the global only if
    // it still points here.
    if (!UnknownContraptionsForm)
        UnknownContraptionsForm = this;
    setObjectName(QStringLiteral("UnknownContraptionsForm"));
    // The document wording is the default; ShowList sets the wording again before each showing.
    setWindowTitle(Caption(PLUnavailableIn::Document));
    setFixedSize(ClientWidth, ClientHeight);

    Image1 = new QLabel(this);
    Image1->setPixmap(PLExclamationIcon());
    Image1->setGeometry(10, 10, 32, 32);

    Memo1 = new PLStaticMemo(Explanation(PLUnavailableIn::Document), this);
    // Seven lines in the desktop font, down to the list.
    Memo1->setGeometry(50, 10, 380, 113);

    ListView1 = new QTreeWidget(this);
    ListView1->setGeometry(10, 124, 414, 138);
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("Contraption "), QStringLiteral("Times Used")});
    ListView1->setColumnWidth(0, 248);
    ListView1->setColumnWidth(1, 100);
    ListView1->setRootIsDecorated(false);
    // Sorting stays off so rows keep the order FillList gives them.
    ListView1->setSortingEnabled(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->header()->setSectionsMovable(false);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry((ClientWidth - 75) / 2, 272, 75, 25);
    OKButton->setDefault(true);
    Memo1->SetFocusTarget(OKButton);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    PLCentreOnScreen(*this);
}

TUnknownContraptionsForm::~TUnknownContraptionsForm()
{
    if (UnknownContraptionsForm == this)
        UnknownContraptionsForm = nullptr;
}

void TUnknownContraptionsForm::FillList(const std::vector<std::string>& typeNames)
{
    // Rows are kept in first-seen order and each name is looked up by exact comparison, so "Delay"
    // and "delay" make two rows.
    std::vector<std::pair<QString, int>> rows;  // name, times used
    for (const std::string& name : typeNames) {
        const QString text = QString::fromStdString(name);
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.first == text; });
        if (found != rows.end())
            ++found->second;
        else
            rows.emplace_back(text, 1);
    }
    // Case-insensitive first, with exact comparison only to break ties: Delay x2, delay x1 and
    // Echo x1 sort as Delay, delay, Echo, since 'D' orders before 'd'.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        const int folded = QString::compare(a.first, b.first, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.first < b.first;
    });
    // Old rows go first; an empty typeNames leaves the list empty.
    ListView1->clear();
    for (const auto& [name, count] : rows)
        new QTreeWidgetItem(ListView1, {name, QString::number(count)});
}

void TUnknownContraptionsForm::ShowList(const std::vector<std::string>& typeNames, PLUnavailableIn where)
{
    setWindowTitle(Caption(where));
    Memo1->SetLines(Explanation(where));
    FillList(typeNames);
    // Focus is put back on OK on every showing, not only at construction.
    OKButton->setFocus();
    // Blocks until the dialog closes, by OK or otherwise.
    exec();
}
