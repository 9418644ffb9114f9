// Tests of the object pools: growth rule, stack switching and the
// stack-consistency failure.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "capture.h"
#include "xmldoc/std/umalloc.h"

namespace {

struct PoolDeleter {
    void operator()(UMalloc *p) const { FreeUmalloc(p); }
};
using Pool = std::unique_ptr<UMalloc, PoolDeleter>;

// Lists the stack capacities in link order, first stack first, so a test can see both how many
// stacks exist and how large each one is.
std::vector<int> capacities(const UMalloc *pool) {
    std::vector<int> caps;
    for (const UStack *s = pool->first; s; s = s->next) caps.push_back(s->capacity);
    return caps;
}

TEST(StdUmalloc, NewPoolHasOneStackAndDefaultName) {
    // The arguments are object size, capacity of the first stack and growth percentage.
    Pool p(Uinit(24, 5, 50));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "The stack with no name");
    EXPECT_EQ(capacities(p.get()), std::vector<int>{5});
    EXPECT_EQ(p->total, 5);
    NameUmalloc(p.get(), "items");
    EXPECT_STREQ(p->name, "items");
}

TEST(StdUmalloc, ExhaustedStackAddsPercentOfTotalPlusTen) {
    Pool p(Uinit(16, 4, 50));
    std::vector<void *> objects;
    std::set<void *> distinct;
    // 4, then 50% of 4 + 10 = 12, then 50% of 16 + 10 = 18
    for (int i = 0; i < 4 + 12 + 1; ++i) {
        // The first two stacks hold 16 objects, so the 17th request is what adds the third.
        void *o = Usalloc(p.get());
        ASSERT_NE(o, nullptr);
        objects.push_back(o);
        distinct.insert(o);
    }
    EXPECT_EQ(distinct.size(), objects.size());
    EXPECT_EQ(capacities(p.get()), (std::vector<int>{4, 12, 18}));
    // The total counts capacity, 4 + 12 + 18, not the 17 objects handed out.
    EXPECT_EQ(p->total, 34);
    EXPECT_EQ(p->current, p->first->next->next);
    for (void *o : objects) memset(o, 0xAB, 16);  // every object is usable memory
}

TEST(StdUmalloc, FreeingBeyondCurrentStackReturnsToPrevious) {
    Pool p(Uinit(8, 2, 0));  // growth: 0% + 10
    void *a = Usalloc(p.get());
    void *b = Usalloc(p.get());
    void *c = Usalloc(p.get());  // second stack
    UStack *second = p->first->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(p->current, second);
    EXPECT_EQ(Ufree(p.get(), c), 1);
    // Filling a stack does not switch back by itself; the next free, which finds no room here,
    // moves to the previous stack.
    EXPECT_EQ(p->current, second);  // second is full again
    EXPECT_EQ(Ufree(p.get(), b), 1);
    EXPECT_EQ(p->current, p->first);
    EXPECT_EQ(Ufree(p.get(), a), 1);
    // Allocation reuses the freed objects last-in first-out, then moves on.
    EXPECT_EQ(Usalloc(p.get()), a);
    // The first stack is now used up, so the next request advances to the existing second stack
    // instead of allocating another.
    EXPECT_EQ(Usalloc(p.get()), b);
    EXPECT_EQ(Usalloc(p.get()), c);
    EXPECT_EQ(capacities(p.get()), (std::vector<int>{2, 10}));  // no stack added
}

TEST(StdUmalloc, FreeWithNoStackToReturnToFails) {
    ErrorCapture capture;
    Pool p(Uinit(8, 2, 10));
    // One object is out and one remains, so a single free fills the stack again.
    void *a = Usalloc(p.get());
    EXPECT_EQ(Ufree(p.get(), a), 1);
    EXPECT_TRUE(capture.errors().empty());
    EXPECT_EQ(Ufree(p.get(), a), 0);  // a third object where only two fit
    // A failed free leaves the pool unchanged, so repeating it gives the same error again.
    EXPECT_EQ(Ufree(p.get(), a), 0);
    EXPECT_EQ(capture.text(),
              "ERROR --- Ufree failed (stack consistency error)\n"
              "ERROR --- Ufree failed (stack consistency error)\n");
    EXPECT_EQ(capture.errors(), (std::vector<int>{6, 6}));
}

TEST(StdUmalloc, ReinitMakesEveryObjectFreeAgain) {
    Pool p(Uinit(32, 3, 100));
    std::set<void *> first_round;
    // Growth is 100% of 3 plus 10, so 16 objects use up both stacks exactly.
    for (int i = 0; i < 3 + 13; ++i) first_round.insert(Usalloc(p.get()));
    // No object was freed individually. The stacks are kept and refilled, so pointers from the
    // first round are handed out again.
    Ureinit(p.get());
    EXPECT_EQ(p->current, p->first);
    std::set<void *> second_round;
    for (int i = 0; i < 3 + 13; ++i) second_round.insert(Usalloc(p.get()));
    // Sets are compared because the order of reuse is not part of this check.
    EXPECT_EQ(first_round, second_round);
    EXPECT_EQ(capacities(p.get()), (std::vector<int>{3, 13}));
}

TEST(StdUmalloc, ObjectsAreAligned) {
    // An object size of 3 would break alignment from the second object on if objects were packed
    // tightly. Only 4 fit in the first stack, so the 20 requests check added stacks too.
    Pool p(Uinit(3, 4, 10));
    for (int i = 0; i < 20; ++i) {
        void *o = Usalloc(p.get());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(o) % alignof(max_align_t), 0u);
    }
}

}  // namespace
