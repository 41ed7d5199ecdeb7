// What the tests of the sequencers' and sample players' editors share: a
// patch on a running clock at 120 beats per minute, where ticks fall in a
// rendering, and the grids' cells as the user clicks them.
#pragma once

#include "tests/contraptions/editors/patch_render_support.h"

#include "controls/draw_grid.h"
#include "controls/flat_button.h"
#include "soundfile/wave_out_file.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

// Samples per clock tick at 120 beats per minute.
inline constexpr double SamplesPerTick120 = 918.75;

// The middle of a grid cell, in the grid widget's coordinates.
inline QPoint CellCentre(const TDrawGrid* grid, int col, int row)
{
    return grid->CellRect(col, row).center() + QPoint(TDrawGrid::EdgeWidth, TDrawGrid::EdgeWidth);
}

// A left press and release on a flat button, as the user clicks it.
inline void ClickFlat(KVFlatButton* button)
{
    const QPoint middle(button->width() / 2, button->height() / 2);
    Press(button, middle);
    Release(button, middle);
}

// An editor test whose document's clock runs from tick 0.
class ClockedEditorTest : public RenderedEditorTest {
protected:
    void SetUp() override
    {
        RenderedEditorTest::SetUp();
        document->SetClockPosition(0.0);
        document->StartClock();
    }
    // The sample of a rendering that starts at clock position `start` where
    // tick t falls.
    static std::size_t At(double start, double t) { return static_cast<std::size_t>((t - start) * SamplesPerTick120); }
    // A 16-bit WAVE file of `frames` frames of one value in the test folder.
    QString Wave(const char* name, int rate, int channels, std::uint32_t frames, short value = 8000)
    {
        const QString file = QDir(folder.path()).filePath(QString::fromLatin1(name));
        PLWaveOutFile wave(file.toLocal8Bit().constData(), rate, static_cast<std::uint16_t>(channels), true);
        std::vector<short> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), value);
        wave.Write(samples.data(), frames);
        EXPECT_TRUE(wave.Close());
        return file;
    }
    // A file that is named as a WAVE file but holds none.
    QString NotAWave(const char* name)
    {
        const QString file = QDir(folder.path()).filePath(QString::fromLatin1(name));
        QFile text(file);
        EXPECT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("RIFF but no sound at all");
        return file;
    }
    // Answers the sound-file dialog that `open` shows: the user clicks the
    // file in the dialog's list and confirms it. The dialog's folder is
    // recorded in `shownIn`.
    static void ChooseInDialog(const QString& file, const std::function<void()>& open, QString* shownIn = nullptr)
    {
        WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (shownIn)
                *shownIn = dialog->directory().absolutePath();
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            ASSERT_NE(list, nullptr);
            auto* model = qobject_cast<QFileSystemModel*>(list->model());
            ASSERT_NE(model, nullptr);
            list->setCurrentIndex(model->index(file));
            QCoreApplication::processEvents();
            static_cast<QDialog*>(dialog)->accept();
        });
        open();
    }
    // Processes events until `done` holds (for at most 2 s).
    static bool Eventually(const std::function<bool()>& done)
    {
        for (int i = 0; i < 200 && !done(); ++i)
            QTest::qWait(10);
        return done();
    }
};
