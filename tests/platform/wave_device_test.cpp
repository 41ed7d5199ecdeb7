#include "platform/audio/silent_wave_device.h"
#include "platform/audio/test_wave_device.h"
#include "platform/audio/wave_device.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Records the buffers a device hands back, in order.
struct Recorder {
    std::vector<std::uint32_t> users;
    std::vector<std::uint32_t> recorded;

    static void Done(void* context, WaveBuffer& buffer) noexcept
    {
        auto* self = static_cast<Recorder*>(context);
        self->users.push_back(buffer.user);
        self->recorded.push_back(buffer.bytesRecorded);
    }
};

// A few buffers with their own storage.
struct Buffers {
    explicit Buffers(int count, int samples) : data(static_cast<std::size_t>(count))
    {
        headers = std::make_unique<WaveBuffer[]>(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            data[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(samples), 0);
            headers[i].data = data[static_cast<std::size_t>(i)].data();
            headers[i].bytes = static_cast<std::uint32_t>(samples * 2);
            headers[i].user = static_cast<std::uint32_t>(i);
        }
    }
    WaveBuffer& operator[](int i) { return headers[i]; }

    std::vector<std::vector<std::int16_t>> data;
    std::unique_ptr<WaveBuffer[]> headers;
};

class TestDeviceFixture : public ::testing::Test {
protected:
    TestDeviceFixture() : backend({{"In A", 2}}, {{"Out A", 2}, {"Out B", 6}}), registry({&backend}, backend.Clock()) {}
    std::unique_ptr<WaveDevice> OpenOutput(int index, int channels = 2)
    {
        WaveOpenParameters parameters;
        parameters.channels = channels;
        parameters.bufferFrames = 64;
        parameters.done = &Recorder::Done;
        parameters.context = &recorder;
        std::unique_ptr<WaveDevice> device;
        EXPECT_EQ(registry.Open(registry.Devices(WaveDirection::Output)[static_cast<std::size_t>(index)],
                                WaveDirection::Output, parameters, device),
                  WaveResult::Ok);
        return device;
    }

    TestWaveBackend backend;
    WaveDeviceRegistry registry;
    Recorder recorder;
};

}  // namespace

TEST(WaveErrorText, EveryCodeHasItsOwnText)
{
    std::set<std::string> texts;
    for (int code = 0; code <= static_cast<int>(WaveResult::DriverError); ++code) {
        const std::string text = WaveErrorText(code);
        EXPECT_FALSE(text.empty()) << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(WaveResult::DriverError) + 1);
    EXPECT_EQ(WaveErrorText(-7), "Unknown audio device error -7.");
    EXPECT_EQ(WaveErrorText(WaveResult::DeviceBusy), "The audio device is in use by another program.");
}

TEST(WaveDeviceList, ChannelCountsAreEvenAndClamped)
{
    const struct {
        unsigned reported;
        int listed;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {6, 6}, {7, 6}, {8, 8}, {10, 8}, {10000, 8}, {1073741823u, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(ListedChannelCount(c.reported), c.listed) << c.reported;
}

TEST(WaveDeviceList, SilentDevicesAreAlwaysListedLast)
{
    const auto outputs = SystemWaveDevices().Devices(WaveDirection::Output);
    const auto inputs = SystemWaveDevices().Devices(WaveDirection::Input);
    ASSERT_FALSE(outputs.empty());
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(outputs.back().name, "Silent Output");
    EXPECT_EQ(inputs.back().name, "Silent Input");
    EXPECT_EQ(outputs.back().channels, 2);
}

TEST_F(TestDeviceFixture, RegistryListsBackendDevicesAndRefusesBadOpens)
{
    const auto outputs = registry.Devices(WaveDirection::Output);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1].name, "Out B");
    EXPECT_EQ(outputs[1].channels, 6);
    EXPECT_EQ(outputs[1].backend, &backend);

    WaveOpenParameters parameters;
    parameters.done = &Recorder::Done;
    std::unique_ptr<WaveDevice> device;
    WaveDeviceInfo orphan = outputs[0];
    orphan.backend = nullptr;
    EXPECT_EQ(registry.Open(orphan, WaveDirection::Output, parameters, device), WaveResult::BadParameter);
    parameters.channels = 0;
    EXPECT_EQ(registry.Open(outputs[0], WaveDirection::Output, parameters, device), WaveResult::BadParameter);
    parameters.channels = 2;
    SilentWaveBackend other;
    EXPECT_EQ(registry.Open(other.Devices(WaveDirection::Output)[0], WaveDirection::Output, parameters, device),
              WaveResult::NoDevice);
    EXPECT_EQ(device, nullptr);
}

TEST_F(TestDeviceFixture, BuffersMustBePreparedWholeFramesAndNotQueuedTwice)
{
    Buffers buffers(2, 12);          // outlives the device, which hands back what is queued
    auto device = OpenOutput(1, 6);  // 12 bytes per frame
    WaveBuffer& good = buffers[0];
    WaveBuffer partial;
    partial.data = buffers.data[1].data();
    partial.bytes = 20;
    WaveBuffer empty;

    EXPECT_EQ(device->Queue(good), WaveResult::NotPrepared);
    EXPECT_EQ(device->Prepare(partial), WaveResult::BadParameter);
    EXPECT_EQ(device->Prepare(empty), WaveResult::BadParameter);
    ASSERT_EQ(device->Prepare(good), WaveResult::Ok);
    ASSERT_EQ(device->Queue(good), WaveResult::Ok);
    EXPECT_FALSE(good.done.load());
    EXPECT_EQ(device->Queue(good), WaveResult::StillQueued);
    EXPECT_EQ(device->Unprepare(good), WaveResult::StillQueued);
}

TEST_F(TestDeviceFixture, CompletionsComeOncePerBufferInQueueOrder)
{
    Buffers buffers(3, 8);
    auto device = OpenOutput(0);
    auto* test = backend.OpenDevice(WaveDirection::Output, 0);
    ASSERT_NE(test, nullptr);
    for (int i : {2, 0, 1}) {
        ASSERT_EQ(device->Prepare(buffers[i]), WaveResult::Ok);
        ASSERT_EQ(device->Queue(buffers[i]), WaveResult::Ok);
    }
    EXPECT_EQ(test->QueuedCount(), 3);
    EXPECT_TRUE(test->CompleteNext());
    EXPECT_TRUE(buffers[2].done.load());
    EXPECT_FALSE(buffers[0].done.load());
    EXPECT_EQ(device->Reset(), WaveResult::Ok);  // hands back the rest, in order
    EXPECT_FALSE(test->CompleteNext());
    EXPECT_EQ(recorder.users, (std::vector<std::uint32_t>{2, 0, 1}));
    EXPECT_EQ(device->Unprepare(buffers[0]), WaveResult::Ok);
}

TEST_F(TestDeviceFixture, CloseHandsBackQueuedBuffersAndEndsTheDevice)
{
    Buffers buffers(2, 8);
    auto device = OpenOutput(0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(device->Prepare(buffers[i]), WaveResult::Ok);
        ASSERT_EQ(device->Queue(buffers[i]), WaveResult::Ok);
    }
    EXPECT_EQ(device->Close(), WaveResult::Ok);
    EXPECT_EQ(recorder.users, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(device->Queue(buffers[0]), WaveResult::NotOpen);
    EXPECT_EQ(device->Start(), WaveResult::NotOpen);
    EXPECT_EQ(device->Close(), WaveResult::NotOpen);
    device.reset();
    EXPECT_EQ(backend.OpenDevice(WaveDirection::Output, 0), nullptr);
}

TEST_F(TestDeviceFixture, SecondOpenOfADeviceIsBusyAndInjectedFailuresReachTheCaller)
{
    Buffers buffers(1, 8);
    auto device = OpenOutput(0);
    WaveOpenParameters parameters;
    parameters.done = &Recorder::Done;
    std::unique_ptr<WaveDevice> again;
    EXPECT_EQ(registry.Open(registry.Devices(WaveDirection::Output)[0], WaveDirection::Output, parameters, again),
              WaveResult::DeviceBusy);

    ASSERT_EQ(device->Prepare(buffers[0]), WaveResult::Ok);
    backend.OpenDevice(WaveDirection::Output, 0)->FailQueue(WaveResult::DriverError);
    EXPECT_EQ(device->Queue(buffers[0]), WaveResult::DriverError);
    EXPECT_FALSE(buffers[0].queued);
}

TEST_F(TestDeviceFixture, InputBuffersComeBackWithTheirBytesRecorded)
{
    Buffers buffers(2, 8);
    WaveOpenParameters parameters;
    parameters.done = &Recorder::Done;
    parameters.context = &recorder;
    std::unique_ptr<WaveDevice> device;
    ASSERT_EQ(registry.Open(registry.Devices(WaveDirection::Input)[0], WaveDirection::Input, parameters, device),
              WaveResult::Ok);
    auto* test = backend.OpenDevice(WaveDirection::Input, 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(device->Prepare(buffers[i]), WaveResult::Ok);
        ASSERT_EQ(device->Queue(buffers[i]), WaveResult::Ok);
    }
    EXPECT_EQ(device->Pause(), WaveResult::NotSupported);
    ASSERT_EQ(device->Start(), WaveResult::Ok);
    EXPECT_TRUE(test->Started());
    ASSERT_TRUE(test->FillHead({5, 6, 7}));
    ASSERT_TRUE(test->CompleteNext());
    EXPECT_EQ(buffers.data[0], (std::vector<std::int16_t>{5, 6, 7, 0, 0, 0, 0, 0}));
    EXPECT_EQ(device->Reset(), WaveResult::Ok);
    EXPECT_FALSE(test->Started());
    EXPECT_EQ(recorder.recorded, (std::vector<std::uint32_t>{16, 0}));
}
