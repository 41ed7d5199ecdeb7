#include "platform/threads/seqlock_double_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using platform::SeqLockDoubleBuffer;

namespace {

// A record whose fields all follow from one number, so a torn read shows.
struct Record {
    std::int32_t count = -1;
    std::uint32_t time = 0;  // 3 * count
    double tempo = 0.0;      // count + 0.5
    char tag[5] = {};        // count % 10 in every byte
};

Record Make(std::int32_t n)
{
    Record r;
    r.count = n;
    r.time = 3u * static_cast<std::uint32_t>(n);
    r.tempo = n + 0.5;
    for (char& c : r.tag)
        c = static_cast<char>('0' + n % 10);
    return r;
}

bool Whole(const Record& r)
{
    if (r.time != 3u * static_cast<std::uint32_t>(r.count) || r.tempo != r.count + 0.5)
        return false;
    for (char c : r.tag)
        if (c != static_cast<char>('0' + r.count % 10))
            return false;
    return true;
}

}  // namespace

TEST(SeqLockDoubleBuffer, ReadGivesTheLastWriteAndResetTheGivenValue)
{
    SeqLockDoubleBuffer<Record> buffer(Make(0));
    EXPECT_EQ(buffer.Read().count, 0);
    for (int n = 1; n < 5; ++n) {
        buffer.Write(Make(n));
        const Record r = buffer.Read();
        EXPECT_EQ(r.count, n);
        EXPECT_TRUE(Whole(r));
    }
    buffer.Reset(Make(42));
    EXPECT_EQ(buffer.Read().count, 42);
}

TEST(SeqLockDoubleBufferThreads, ReadersSeeWholeRecordsThatNeverGoBack)
{
    constexpr std::int32_t Writes = 300000;
    SeqLockDoubleBuffer<Record> buffer(Make(0));
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> torn{0};
    std::atomic<int> backwards{0};
    for (int k = 0; k < 3; ++k)
        readers.emplace_back([&] {
            std::int32_t last = 0;
            while (!done.load()) {
                const Record r = buffer.Read();
                if (!Whole(r))
                    torn.fetch_add(1);
                if (r.count < last)
                    backwards.fetch_add(1);
                last = r.count;
            }
        });
    for (std::int32_t n = 1; n <= Writes; ++n)
        buffer.Write(Make(n));
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(buffer.Read().count, Writes);
}
