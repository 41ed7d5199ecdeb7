/*
 * Checks KVWaveStream's setup without running it. The tests cover the device lists and channel
 * counts it reads from a test backend, its default settings, and how the buffer, device and
 * channel setters clamp their arguments. They also cover how a failed Open reports which direction
 * failed and closes whatever it had already opened, and that Lock does not nest.
 */
#include "engine/realtime/wave_stream.h"

#include "platform/audio/test_wave_device.h"

#include <gtest/gtest.h>

using platform::TestWaveBackend;
using platform::TestWaveDeviceConfig;
using platform::WaveDirection;
using platform::WaveResult;

namespace {

class WaveStreamSetup : public ::testing::Test {
protected:
    // Inputs are a 2-channel device and a 4-channel one whose open fails as busy. Outputs are a
    // 2-channel device and one whose open fails with NoDevice. The registry reads time from the
    // backend's own clock.
    WaveStreamSetup()
        : backend({{"Line In", 2}, {"Multi In", 4, WaveResult::DeviceBusy}},
                  {{"Speakers", 2}, {"Broken Out", 2, WaveResult::NoDevice}}),
          registry({&backend}, backend.Clock()), stream(registry)
    {
    }

    TestWaveBackend backend;
    platform::WaveDeviceRegistry registry;
    KVWaveStream stream;
};

// Locks twice, as a caller that does not know it holds the lock already may.
// The second Lock does nothing, which the analysis (it counts every Lock as
// a hold) cannot follow: it sees the one hold that Unlock ends.
void LockTwice(KVWaveStream& stream) ACQUIRE(stream.LockCapability()) NO_THREAD_SAFETY_ANALYSIS
{
    stream.Lock();
    stream.Lock();
}

}  // namespace

TEST_F(WaveStreamSetup, DeviceListsStartWithNoneAndCarryChannelCounts)
{
    // Index 0 of each list is the no-device entry, so a device's list index is its backend
    // position plus one.
    EXPECT_EQ(stream.InputDeviceList(), (std::vector<std::string>{"(None)", "Line In", "Multi In"}));
    EXPECT_EQ(stream.OutputDeviceList(), (std::vector<std::string>{"(None)", "Speakers", "Broken Out"}));
    // Channel counts are looked up by list index: index 2 is the 4-channel input, and index 0 or
    // an index past the list gives 0.
    EXPECT_EQ(stream.InputDeviceChannelCount(2), 4);
    EXPECT_EQ(stream.InputDeviceChannelCount(0), 0);
    EXPECT_EQ(stream.OutputDeviceChannelCount(9), 0);
}

TEST_F(WaveStreamSetup, StartsWithItsDefaults)
{
    EXPECT_FALSE(stream.Active());
    EXPECT_EQ(stream.InputBufferCount(), 4);
    EXPECT_EQ(stream.InputBufferSize(), 16384);
    EXPECT_EQ(stream.OutputBufferCount(), 4);
    EXPECT_EQ(stream.OutputBufferSize(), 16384);
    // trunc(4096 / 44100 * 1000 + 1) = trunc(93.88)
    EXPECT_EQ(stream.OutputBufferPeriod(), 93);
    EXPECT_EQ(stream.InputDeviceMask(), -1);
    EXPECT_EQ(stream.OutputDevices(0), 0);
    EXPECT_EQ(stream.OutputDeviceChannels(7), 2);
    EXPECT_FALSE(stream.PrerollUpdates());
    EXPECT_TRUE(stream.RampEnds());
    EXPECT_TRUE(stream.Overdrive());
    EXPECT_EQ(stream.CpuLoad(), 0.0);
    EXPECT_FALSE(stream.TakeUnderrun());
}

TEST_F(WaveStreamSetup, BufferSettersClampCountAndSize)
{
    const struct {
        int count, size;
        int wantCount, wantSize, wantPeriod;
    } cases[] = {
        {0, 16384, 1, 16384, 93}, {17, 8192, 16, 8192, 47}, {2, 130, 2, 128, 1},
        {2, 16387, 2, 16384, 93}, {3, -8, 3, 128, 1},       {8, 65536, 8, 65536, 372},
    };
    // A frame is two 16-bit channels, 4 bytes, so 65536 bytes are 16384 frames and 16384 / 44100 *
    // 1000 + 1 truncates to 372. The count clamps to 1..16. The size rounds down (130 to 128,
    // 16387 to 16384) and never goes below 128, so -8 gives 32 frames and a period of 1.
    for (const auto& c : cases) {
        stream.SetOutputBuffer(c.count, c.size);
        EXPECT_EQ(stream.OutputBufferCount(), c.wantCount) << c.count << " " << c.size;
        EXPECT_EQ(stream.OutputBufferSize(), c.wantSize) << c.count << " " << c.size;
        EXPECT_EQ(stream.OutputBufferPeriod(), c.wantPeriod) << c.count << " " << c.size;
    }
    // Setting only the input size leaves the input count at its default of 4.
    stream.SetInputBufferSize(2048);
    EXPECT_EQ(stream.InputBufferCount(), 4);
    EXPECT_EQ(stream.InputBufferSize(), 2048);
}

TEST_F(WaveStreamSetup, SlotSettersStoreNoneForDevicesBeyondTheListAndEvenChannelCounts)
{
    stream.SetOutputDevices(3, 2);
    EXPECT_EQ(stream.OutputDevices(3), 2);
    // Index 3 is past the three-entry output list, so the slot falls back to none; -1 on the input
    // side does the same.
    stream.SetOutputDevices(3, 3);
    EXPECT_EQ(stream.OutputDevices(3), 0);
    stream.SetInputDevices(0, -1);
    EXPECT_EQ(stream.InputDevices(0), 0);
    stream.SetOutputDevices(8, 1);  // no such slot: ignored
    stream.SetOutputDeviceChannels(1, 5);
    // An odd channel count rounds up to the next even one, and 0 becomes 2.
    EXPECT_EQ(stream.OutputDeviceChannels(1), 6);
    stream.SetInputDeviceChannels(1, 0);
    EXPECT_EQ(stream.InputDeviceChannels(1), 2);
}

TEST_F(WaveStreamSetup, FailedOutputOpenThrowsItsTextAndClosesWhatItOpened)
{
    // Line In opens before the output, so the output failure must close it again.
    stream.SetInputDevices(0, 1);
    stream.SetOutputDevices(0, 2);  // "Broken Out"
    try {
        stream.Open();
        FAIL() << "Open succeeded";
    } catch (const EWaveOutError& error) {
        EXPECT_EQ(error.Code(), static_cast<int>(WaveResult::NoDevice));
        // The exception carries both the backend's result code and the platform's text for that
        // code.
        EXPECT_EQ(std::string(error.what()), platform::WaveErrorText(WaveResult::NoDevice));
    }
    EXPECT_FALSE(stream.Active());
    EXPECT_EQ(backend.OpenCount(WaveDirection::Input), 1);
    EXPECT_EQ(backend.OpenDevice(WaveDirection::Input, 0), nullptr);  // closed again
}

TEST_F(WaveStreamSetup, FailedInputOpenThrowsAnInputError)
{
    stream.SetInputDevices(1, 2);  // "Multi In" is busy
    stream.SetOutputDevices(0, 1);
    // The input error type tells the caller which direction failed, and the output named for slot
    // 0 is not left open either.
    EXPECT_THROW(stream.Open(), EWaveInError);
    EXPECT_FALSE(stream.Active());
    EXPECT_EQ(backend.OpenDevice(WaveDirection::Output, 0), nullptr);
}

TEST_F(WaveStreamSetup, LockDoesNotNest)
{
    LockTwice(stream);
    EXPECT_TRUE(stream.Locked());
    stream.Unlock();
    EXPECT_FALSE(stream.Locked());
    // SetLocked drives the same state as Lock and Unlock, so the same single-hold rule applies.
    stream.SetLocked(true);
    stream.SetLocked(false);
    EXPECT_FALSE(stream.Locked());
}
