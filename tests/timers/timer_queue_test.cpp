// The timer queue on a clock the test moves by hand.
#include "timers/timer_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
const timer_clock::time_point start{std::chrono::hours(1000)};

// Every timer taken at now, in the order taken, as "commands".
std::vector<std::string> take_all(timer_queue& queue, timer_clock::time_point now) {
    std::vector<std::string> ran;
    timer_entry e;
    while (timer_take_due(queue, now, &e)) ran.push_back(e.commands);
    return ran;
}

TEST(timer_queue, due_timers_run_soonest_first_and_not_before_their_time) {
    timer_queue q;
    timer_add_once(q, 0, milliseconds(300), "late", start);
    timer_add_once(q, 0, milliseconds(100), "early", start);
    timer_set_repeating(q, 0, "t", milliseconds(200), "tick", start);
    timer_clock::time_point due;
    ASSERT_TRUE(timer_next_due(q, &due));
    EXPECT_EQ(due, start + milliseconds(100));
    EXPECT_TRUE(take_all(q, start + milliseconds(99)).empty());
    EXPECT_EQ(take_all(q, start + milliseconds(100)), std::vector<std::string>{"early"});
    EXPECT_EQ(take_all(q, start + milliseconds(300)), (std::vector<std::string>{"tick", "late"}));
    // The one-shot timers are gone; the repeating one is next due at 400.
    ASSERT_EQ(q.entries.size(), 1u);
    ASSERT_TRUE(timer_next_due(q, &due));
    EXPECT_EQ(due, start + milliseconds(400));
    q.entries.clear();
    EXPECT_FALSE(timer_next_due(q, &due));
}

TEST(timer_queue, a_name_is_replaced_per_owner) {
    timer_queue q;
    timer_set_repeating(q, 0, "t", milliseconds(200), "old", start);
    timer_set_repeating(q, 7, "t", milliseconds(200), "other owner", start);
    timer_set_repeating(q, 0, "t", milliseconds(500), "new", start + milliseconds(100));
    ASSERT_EQ(q.entries.size(), 2u);
    const timer_entry* t = timer_find(q, 0, "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->commands, "new");
    EXPECT_EQ(t->due, start + milliseconds(600));   // timed from the new definition
    EXPECT_EQ(timer_find(q, 7, "t")->commands, "other owner");
    EXPECT_EQ(timer_find(q, 3, "t"), nullptr);
}

TEST(timer_queue, deleting_by_pattern_and_by_owner) {
    timer_queue q;
    timer_set_repeating(q, 0, "heal", milliseconds(100), "a", start);
    timer_set_repeating(q, 0, "hunt", milliseconds(100), "b", start);
    timer_set_repeating(q, 0, "eat", milliseconds(100), "c", start);
    timer_set_repeating(q, 5, "hide", milliseconds(100), "d", start);
    timer_add_once(q, 0, milliseconds(100), "once", start);
    EXPECT_EQ(timer_remove_matching(q, 0, "h*"), 2);   // not the other owner's, not the one-shot
    EXPECT_EQ(timer_remove_matching(q, 0, "nothing"), 0);
    EXPECT_EQ(q.entries.size(), 3u);
    timer_remove_owner(q, 0);
    ASSERT_EQ(q.entries.size(), 1u);
    EXPECT_EQ(q.entries[0].name, "hide");
}

TEST(timer_queue, a_timer_deleted_while_it_runs_does_not_run_again) {
    timer_queue q;
    timer_set_repeating(q, 0, "t", milliseconds(100), "self", start);
    timer_add_once(q, 0, milliseconds(100), "once", start);
    timer_entry e;
    ASSERT_TRUE(timer_take_due(q, start + milliseconds(100), &e));
    // Its commands delete it (and make a new one-shot timer) before the round goes on.
    EXPECT_EQ(timer_remove_matching(q, 0, e.name.c_str()), 1);
    timer_add_once(q, 0, milliseconds(10), "made while running", start + milliseconds(100));
    EXPECT_EQ(take_all(q, start + milliseconds(100)), std::vector<std::string>{"once"});
    EXPECT_EQ(take_all(q, start + milliseconds(1000)), std::vector<std::string>{"made while running"});
    EXPECT_TRUE(q.entries.empty());
}

TEST(timer_queue, a_clock_jump_runs_a_repeating_timer_once_and_keeps_its_rhythm) {
    timer_queue q;
    timer_set_repeating(q, 0, "t", milliseconds(100), "tick", start);
    // Ten periods pass at once (a suspend): one run, then due at the next whole period.
    EXPECT_EQ(take_all(q, start + milliseconds(1050)), std::vector<std::string>{"tick"});
    timer_clock::time_point due;
    ASSERT_TRUE(timer_next_due(q, &due));
    EXPECT_EQ(due, start + milliseconds(1100));
    // Never twice for one due time: asking again at the same moment runs nothing.
    EXPECT_TRUE(take_all(q, start + milliseconds(1050)).empty());
    EXPECT_TRUE(take_all(q, start + milliseconds(1099)).empty());
    EXPECT_EQ(take_all(q, start + milliseconds(1100)), std::vector<std::string>{"tick"});
}

}  // namespace
