// The insertion-order tree places every node exactly where walking from the root would.
#include <gtest/gtest.h>

#include <random>

#include "model/insertion_tree.h"

namespace cs::model {
namespace {

struct Item {
    int key;
    int number;
};
struct ItemTraits {
    // Three-way comparison on the int key, returning -1, 0 or 1.
    static int compare(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
    static int keyOf(const Item& i) { return i.key; }
};

// Pre-order of the tree that plain insertion from the root builds.
std::vector<int> referencePreOrder(const std::vector<int>& keys, bool greaterFirst) {
    // Reference nodes are indexed by insertion number, and -1 marks a missing child.
    struct Node {
        int key, number, smaller = -1, greater = -1;
    };
    std::vector<Node> nodes;
    for (int n = 0; n < static_cast<int>(keys.size()); ++n) {
        nodes.push_back({keys[n], n});
        if (n == 0) continue;
        int at = 0;
        for (;;) {
            // Only a strictly smaller key goes to the smaller side, so an equal key descends into
            // the greater branch below the first one inserted.
            int& next = keys[n] < nodes[at].key ? nodes[at].smaller : nodes[at].greater;
            if (next < 0) {
                next = n;
                break;
            }
            at = next;
        }
    }
    // Iterative pre-order: the second branch is pushed before the first, so the first is popped
    // and visited first.
    std::vector<int> order, stack{0};
    // The stack starts at node 0, which exists only if there was at least one key.
    while (!keys.empty() && !stack.empty()) {
        const Node node = nodes[stack.back()];
        stack.pop_back();
        order.push_back(node.number);
        const int first = greaterFirst ? node.greater : node.smaller;
        const int second = greaterFirst ? node.smaller : node.greater;
        if (second >= 0) stack.push_back(second);
        if (first >= 0) stack.push_back(first);
    }
    return order;
}

template <FirstBranch kFirst>
std::vector<int> treePreOrder(const std::vector<int>& keys) {
    InsertionTree<Item, ItemTraits, kFirst> tree;
    for (int n = 0; n < static_cast<int>(keys.size()); ++n) tree.insert({keys[n], n});
    std::vector<int> order;
    for (const Item* i : tree.inPreOrder()) order.push_back(i->number);
    return order;
}

TEST(InsertionTree, ShapeMatchesInsertionFromTheRoot) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<int> keys(rng() % 60);
        // Up to 59 keys drawn from as few as one value force many equal keys, which exercises the
        // duplicate rule.
        const int range = 1 + static_cast<int>(rng() % 40);  // small ranges: many duplicates
        for (int& k : keys) k = static_cast<int>(rng() % range);
        // Every one of the 300 random rounds compares both branch orders against the reference.
        EXPECT_EQ(treePreOrder<FirstBranch::Greater>(keys), referencePreOrder(keys, true));
        EXPECT_EQ(treePreOrder<FirstBranch::Smaller>(keys), referencePreOrder(keys, false));
    }
}

TEST(InsertionTree, LookupFindsTheFirstInsertedOfEqualKeys) {
    InsertionTree<Item, ItemTraits, FirstBranch::Greater> tree;
    for (int n = 0; n < 10; ++n) tree.insert({n % 3, n});
    // Keys repeat as n % 3, so key 2 first appears at n = 2 and key 0 at n = 0. Lookup must return
    // these first insertions, and a key never inserted gives null.
    EXPECT_EQ(tree.find(2)->number, 2);
    EXPECT_EQ(tree.find(0)->number, 0);
    EXPECT_EQ(tree.find(3), nullptr);
}

}  // namespace
}  // namespace cs::model
