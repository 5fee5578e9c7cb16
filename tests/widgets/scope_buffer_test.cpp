// The scrolling trace's points: the newest at the right edge, older ones to the left at a fixed
// spacing, and no repaint for a flat line that only scrolls.
#include "widgets/scope_buffer.h"

#include <gtest/gtest.h>

using cs::widgets::ScopeBuffer;

namespace {

TEST(ScopeBuffer, NewestPointSitsOnTheRightEdgeAndOlderOnesMoveLeft) {
    ScopeBuffer b(5);
    for (double v : {1, 2, 3, 4, 5, 6, 7}) b.push(v, 3);
    ASSERT_EQ(b.size(), 5u);  // the oldest dropped off
    EXPECT_EQ(b.at(0), 3);
    EXPECT_EQ(b.newest(), 7);
    EXPECT_DOUBLE_EQ(b.xOf(4, 300, 10), 300);
    EXPECT_DOUBLE_EQ(b.xOf(3, 300, 10), 290);
    // 300 px at 100 px spacing shows four points: the newest four.
    const std::size_t visible = ScopeBuffer::visibleCount(300, 100);
    EXPECT_EQ(visible, 4u);
    EXPECT_EQ(b.firstVisible(visible), 1u);
    EXPECT_DOUBLE_EQ(b.xOf(1, 300, 100), 0);
    // A wider trace shows everything there is; a short history starts part-way across.
    EXPECT_EQ(b.firstVisible(ScopeBuffer::visibleCount(3000, 100)), 0u);
    EXPECT_EQ(ScopeBuffer::visibleCount(0, 3), 2u);
}

TEST(ScopeBuffer, OnlyAFlatLineAcrossTheViewScrollsWithoutChange) {
    ScopeBuffer b;
    const std::size_t visible = 3;
    EXPECT_TRUE(b.push(0, visible));
    EXPECT_TRUE(b.push(0, visible));
    EXPECT_TRUE(b.push(0, visible));   // the line grew to the left edge
    EXPECT_FALSE(b.push(0, visible));  // flat across the view: scrolling changes nothing
    EXPECT_TRUE(b.push(4, visible));
    EXPECT_TRUE(b.push(4, visible));
    EXPECT_TRUE(b.push(4, visible));  // the step from 0 to 4 scrolled out only now
    EXPECT_FALSE(b.push(4, visible));
    EXPECT_TRUE(b.push(4, visible + 5));  // a wider view still shows the step
    b.clear();
    EXPECT_TRUE(b.push(4, visible));
}

}  // namespace
