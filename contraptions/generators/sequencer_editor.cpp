/*
 * Helpers shared by the sequencer and sample-player editors: step cells kept as bits of an integer
 * mask, step-grid sizes, beat captions over a grid, and flat buttons. PLChooseSampleFile seeds and
 * runs the dialog, remembers the chosen folder, and hands the relative name to PLSetSampleFile,
 * which writes it under the graph lock.
 */
#include "contraptions/generators/sequencer_editor.h"

#include "controls/flat_button.h"
#include "engine/model/contraption.h"
#include "signal/property.h"
#include "soundfile/sound_file_paths.h"

#include <QFont>

#include <numeric>

void PLDrawStepCell(QPainter& painter, const QRect& rect, bool on)
{
    painter.fillRect(rect.adjusted(1, 1, -1, -1), on ? Qt::black : Qt::white);
}

void PLToggleStepBit(MGIntProperty& mask, int bit)
{
    // The XOR is done unsigned so flipping bit 31 is defined; bit must stay within 0..31. Example:
    // mask 5 with bit 1 becomes 7.
    mask.Set(static_cast<std::int32_t>(static_cast<std::uint32_t>(mask.Get()) ^ (1u << bit)));
}

// Each column takes its width plus one pixel of line, plus an edge on both sides. Example: 16
// columns of 20 give 336 + 2 x EdgeWidth.
int PLStepGridWidth(int cols, int colWidth) { return cols * (colWidth + 1) + 2 * TDrawGrid::EdgeWidth; }

int PLStepGridHeight(const std::vector<int>& rowHeights)
{
    // Each row likewise adds one line pixel; an empty vector gives just the two edges.
    return std::accumulate(rowHeights.begin(), rowHeights.end(), 0) + static_cast<int>(rowHeights.size()) +
        2 * TDrawGrid::EdgeWidth;
}

std::vector<QLabel*> PLMakeBeatMarks(QWidget* parent, const TDrawGrid* grid, int y, int bars)
{
    std::vector<QLabel*> marks;
    // Integer division drops any remainder, and bars must be nonzero. Example: 32 columns over 2
    // bars give 4 columns per beat, so marks sit at columns 0, 4, ... 28.
    const int beatColumns = grid->ColCount() / (4 * bars);
    for (int b = 0; b < bars; ++b)
        for (int beat = 0; beat < 4; ++beat) {
            const int col = (4 * b + beat) * beatColumns;
            auto* mark = new QLabel(QStringLiteral("| %1").arg(beat + 1), parent);
            mark->adjustSize();
            // Marks are placed in the parent's coordinates, so the grid's x and edge are added to
            // the cell's left within the grid.
            mark->move(grid->x() + TDrawGrid::EdgeWidth + grid->CellRect(col, 0).left(), y);
            marks.push_back(mark);
        }
    return marks;
}

void PLSetUpSampleDialog(PLOpenSoundfileDialog& dialog)
{
    dialog.Title = QStringLiteral("Select a Soundfile...");
    dialog.Options = ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist;
}

void PLSetSampleFile(MGSignalProcessor* processor, MGCStringProperty& file, const char* name)
{
    PLGraphLockGuard guard(processor);
    file.SetValue(name);
}

bool PLChooseSampleFile(PLOpenSoundfileDialog& dialog, MGSignalProcessor* processor, MGCStringProperty& file)
{
    const char* current = file.Get();
    // A null or empty name opens in the remembered folder with a *.wav pattern instead.
    if (current && *current) {
        dialog.FileName = QString::fromStdString(ResolveSoundfilePath(current));
    } else {
        dialog.FileName = QString::fromUtf8(GetSoundfileDialogDirectory()) + QStringLiteral("/*.wav");
    }
    // On cancel neither the property nor the remembered folder changes.
    if (!dialog.Execute())
        return false;
    const QByteArray chosen = dialog.FileName.toUtf8();
    SetSoundfileDialogDirectory(chosen.constData());
    // The temporary string lives until the end of this statement, so its c_str stays valid
    // throughout the call.
    PLSetSampleFile(processor, file, MakeSoundfilePathRelative(chosen.constData()).c_str());
    return true;
}

KVFlatButton* PLSequencerButton(QWidget* parent, const QString& caption, int x, int y, int w, int h)
{
    auto* button = new KVFlatButton(parent);
    button->setGeometry(x, y, w, h);
    button->SetCaption(caption);
    return button;
}

KVFlatButton* PLReframeButton(QWidget* parent, const QString& glyph, int x, int y)
{
    KVFlatButton* button = PLSequencerButton(parent, glyph, x, y, 26, 22);
    QFont marlett(QStringLiteral("Marlett"));
    marlett.setPixelSize(13);
    button->setFont(marlett);
    return button;
}
