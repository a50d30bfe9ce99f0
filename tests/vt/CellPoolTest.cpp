#include "vt/CellPool.h"
#include "vt/TerminalCell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace kestro;

namespace {

struct Block {
    unsigned char* data;
    std::size_t bytes;
    unsigned char fill;
};

bool intact(const Block& b) {
    for (std::size_t i = 0; i < b.bytes; ++i)
        if (b.data[i] != b.fill)
            return false;
    return true;
}

// Blocks of every kind of size (none, one byte, a step, odd sizes, more
// than a region would hold in small blocks, past the largest pooled size),
// given back in random order and taken again: none overlaps another, so
// each keeps what was written into it.
void churn(unsigned seed, int rounds) {
    std::mt19937 random(seed);
    const std::size_t sizes[] = {0, 1, 16, 127, 128, 129, 1920, 2000, 16 * 1000, 64 * 1024, 64 * 1024 + 1, 100000};
    std::vector<Block> live;
    for (int round = 0; round < rounds; ++round) {
        if (!live.empty() && random() % 3 == 0) {
            const std::size_t at = random() % live.size();
            ASSERT_TRUE(intact(live[at]));
            CellPool::release(live[at].data, live[at].bytes);
            live.erase(live.begin() + std::ptrdiff_t(at));
            continue;
        }
        const std::size_t bytes = sizes[random() % std::size(sizes)];
        Block b{static_cast<unsigned char*>(CellPool::allocate(bytes)), bytes, static_cast<unsigned char>(random())};
        ASSERT_NE(b.data, nullptr);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b.data) % alignof(Cell), 0u);
        std::memset(b.data, b.fill, bytes);
        live.push_back(b);
    }
    for (const Block& b : live) {
        ASSERT_TRUE(intact(b));
        CellPool::release(b.data, b.bytes);
    }
}

} // namespace

TEST(CellPool, BlocksNeverOverlapAndAllComeBack) {
    const std::size_t before = CellPool::bytesInUse();
    churn(1, 8000);
    EXPECT_EQ(CellPool::bytesInUse(), before);

    // The same from several threads at once.
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([t] { churn(100 + t, 8000); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(CellPool::bytesInUse(), before);
}

TEST(CellPool, RowsKeepTheirCellsThroughCopiesMovesAndGrowth) {
    CellVector row(120);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i].ch = char32_t('a' + i % 26);
    CellVector copy = row;
    CellVector moved = std::move(row);
    moved.resize(1000, Cell{U'z', {}});
    ASSERT_EQ(copy.size(), 120u);
    for (std::size_t i = 0; i < 120; ++i) {
        EXPECT_EQ(copy[i].ch, char32_t('a' + i % 26));
        EXPECT_EQ(moved[i].ch, copy[i].ch);
    }
    EXPECT_EQ(moved.back().ch, U'z');
}
