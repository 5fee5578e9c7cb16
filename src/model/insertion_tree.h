#pragma once
// An unbalanced binary search tree grown in insertion order, held in a node vector.
//
// The order of records in the description and calibration files is the pre-order of these
// trees (a node, its first branch, its second branch), and which branch holds the greater keys
// differs per collection, so the tree shape is part of the file format and is kept exactly as
// insertion made it. Trees read from files can degenerate into lists of many thousands of
// nodes: every walk here is iterative, none recurses.
//
// A key equal to a node's key goes into the branch of greater keys, so a lookup from the root
// meets the record inserted first. Nodes never move: a record's address stays valid for the
// life of the tree.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace cs::model {

enum class FirstBranch { Greater, Smaller };

// Traits: static int compare(const Key&, const Key&) (negative, 0, positive) and
// static const Key& keyOf(const Record&).
template <class Record, class Traits, FirstBranch kFirst>
class InsertionTree {
  public:
    using Key = std::decay_t<decltype(Traits::keyOf(std::declval<const Record&>()))>;

    size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }

    // The record nearest to the root whose key equals key (the one inserted first).
    const Record* find(const Key& key) const {
        int32_t at = nodes_.empty() ? kNone : 0;
        while (at != kNone) {
            const Node& node = nodes_[static_cast<size_t>(at)];
            int c = Traits::compare(key, Traits::keyOf(node.record));
            if (c == 0) return &node.record;
            at = node.child[branchFor(c)];
        }
        return nullptr;
    }
    Record* find(const Key& key) { return const_cast<Record*>(std::as_const(*this).find(key)); }

    // Adds a node for record below the existing ones, also when its key is already present.
    Record& insert(Record record) {
        const int32_t index = static_cast<int32_t>(nodes_.size());
        if (!nodes_.empty()) {
            const Key& key = Traits::keyOf(record);
            int32_t at = 0;
            for (;;) {
                Node& node = nodes_[static_cast<size_t>(at)];
                int branch = branchFor(Traits::compare(key, Traits::keyOf(node.record)));
                if (node.child[branch] == kNone) {
                    node.child[branch] = index;
                    break;
                }
                at = node.child[branch];
            }
        }
        nodes_.push_back(Node{std::move(record), {kNone, kNone}});
        return nodes_.back().record;
    }

    // Visits every record in pre-order: node, first branch, second branch. visit returns
    // false to stop early.
    template <class Visit>
    void preOrder(Visit&& visit) const {
        if (nodes_.empty()) return;
        std::vector<int32_t> stack{0};
        while (!stack.empty()) {
            const Node& node = nodes_[static_cast<size_t>(stack.back())];
            stack.pop_back();
            if (!visit(node.record)) return;
            if (node.child[1] != kNone) stack.push_back(node.child[1]);
            if (node.child[0] != kNone) stack.push_back(node.child[0]);
        }
    }
    template <class Visit>
    void preOrderMutable(Visit&& visit) {
        std::as_const(*this).preOrder(
            [&](const Record& r) { return visit(const_cast<Record&>(r)); });
    }

    // Records in pre-order.
    std::vector<const Record*> inPreOrder() const {
        std::vector<const Record*> out;
        out.reserve(nodes_.size());
        preOrder([&](const Record& r) {
            out.push_back(&r);
            return true;
        });
        return out;
    }

  private:
    static constexpr int32_t kNone = -1;
    struct Node {
        Record record;
        int32_t child[2];  // [0] first branch, [1] second branch
    };
    // Index of the branch that takes a key comparing c against the node's key.
    static int branchFor(int c) {
        const bool greaterSide = c >= 0;
        return (greaterSide == (kFirst == FirstBranch::Greater)) ? 0 : 1;
    }

    std::deque<Node> nodes_;
};

}  // namespace cs::model
