#pragma once
// An unbalanced binary search tree grown in insertion order.
//
// The order of records in the description and calibration files is the pre-order of these
// trees (a node, its first branch, its second branch), and which branch holds the greater keys
// differs per collection, so the tree shape is part of the file format and is kept exactly as
// insertion made it. A key equal to a node's key goes into the branch of greater keys, so a
// lookup from the root meets the record inserted first.
//
// Trees read from files can degenerate into lists of many thousands of nodes, so the shape is
// never walked to insert or look up: an ordered index of (key, insertion number) finds a new
// node's parent directly (it is the later-inserted of its in-order neighbours) and answers
// lookups, both in logarithmic time. The pre-order walk is iterative; nothing recurses.
// Nodes never move: a record's address stays valid for the life of the tree. A record's key
// must not be changed through a returned reference.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace cs::model {

enum class FirstBranch { Greater, Smaller };

// Traits: static int compare(const Key&, const Key&) (negative, 0, positive) and
// static const Key& keyOf(const Record&) (or returning the key by value).
template <class Record, class Traits, FirstBranch kFirst>
class InsertionTree {
  public:
    using Key = std::decay_t<decltype(Traits::keyOf(std::declval<const Record&>()))>;

    size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }

    // The record nearest to the root whose key equals key (the one inserted first).
    const Record* find(const Key& key) const {
        auto it = index_.lower_bound(OrderKey{key, -1});
        if (it == index_.end() || Traits::compare(it->first.key, key) != 0) return nullptr;
        return &nodes_[static_cast<size_t>(it->second)].record;
    }
    Record* find(const Key& key) { return const_cast<Record*>(std::as_const(*this).find(key)); }

    // Adds a node for record below the existing ones, also when its key is already present.
    Record& insert(Record record) {
        const int32_t number = static_cast<int32_t>(nodes_.size());
        OrderKey order{Traits::keyOf(record), number};
        auto next = index_.lower_bound(order);  // in-order successor: the first greater key
        if (!nodes_.empty()) {
            const int32_t successor = next == index_.end() ? kNone : next->second;
            const int32_t predecessor = next == index_.begin() ? kNone : std::prev(next)->second;
            // The parent is whichever neighbour came later; the new node becomes the
            // predecessor's greater child or the successor's smaller child.
            if (predecessor > successor) {
                nodes_[static_cast<size_t>(predecessor)].child[branchOf(true)] = number;
            } else {
                nodes_[static_cast<size_t>(successor)].child[branchOf(false)] = number;
            }
        }
        index_.emplace_hint(next, std::move(order), number);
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
    // Keys in tree order; equal keys ordered by insertion, as the tree places them.
    struct OrderKey {
        Key key;
        int32_t number;
    };
    struct OrderLess {
        bool operator()(const OrderKey& a, const OrderKey& b) const {
            const int c = Traits::compare(a.key, b.key);
            return c != 0 ? c < 0 : a.number < b.number;
        }
    };
    // Index of the branch that holds the greater (or the smaller) keys.
    static constexpr int branchOf(bool greater) {
        return greater == (kFirst == FirstBranch::Greater) ? 0 : 1;
    }

    std::deque<Node> nodes_;
    std::map<OrderKey, int32_t, OrderLess> index_;
};

}  // namespace cs::model
