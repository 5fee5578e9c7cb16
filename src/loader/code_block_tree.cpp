#include "loader/code_block_tree.h"

#include <algorithm>
#include <cstring>

namespace cs::loader {

int mergeIntoBlock(TCodeBlock& block, uint32_t address, const uint8_t* data, uint32_t length) {
    // 64-bit arithmetic: a block may end at the last address of the 32-bit space.
    const uint64_t s = block.start;
    const uint64_t e = block.end;
    const uint64_t a = address;
    const uint64_t n = a + length;  // first address after the new bytes

    if (a >= s && a <= e + 1) {
        // Starts inside the block or right after it.
        if (n - 1 >= e) {
            block.end = static_cast<uint32_t>(n - 1);
            block.data.resize(static_cast<size_t>(n - s));
        }
        std::memcpy(block.data.data() + (a - s), data, length);
        return 0;
    }
    if (a < s && n >= s) {
        // Ends inside the block, touches its start, or covers it.
        if (n - 1 >= e) {
            block.start = address;
            block.end = static_cast<uint32_t>(n - 1);
            block.data.assign(data, data + length);
        } else {
            std::vector<uint8_t> joined(data, data + length);
            joined.insert(joined.end(), block.data.begin() + static_cast<ptrdiff_t>(n - s),
                          block.data.end());
            block.start = address;
            block.data = std::move(joined);
        }
        return 0;
    }
    return -1;
}

TCodeBlockTree::~TCodeBlockTree() {
    clear();
}

void TCodeBlockTree::clear() {
    // Unlink the subtrees into a work list so that a deep chain is freed without recursion.
    std::vector<std::unique_ptr<TCodeBlockTree>> pending;
    if (left_) pending.push_back(std::move(left_));
    if (right_) pending.push_back(std::move(right_));
    while (!pending.empty()) {
        std::unique_ptr<TCodeBlockTree> node = std::move(pending.back());
        pending.pop_back();
        if (node->left_) pending.push_back(std::move(node->left_));
        if (node->right_) pending.push_back(std::move(node->right_));
    }
    block_.reset();
}

namespace {

// Copies the bytes of an older block into a block that has just taken a record, except where
// the record lies: the record is newer and its bytes win. The older block overlaps or touches
// the grown block only through the record's range, so the grown block is widened to cover it.
void fillFromOlder(TCodeBlock& grown, const TCodeBlock& older, uint64_t recordStart,
                   uint64_t recordEnd) {
    const uint64_t start = std::min<uint64_t>(grown.start, older.start);
    const uint64_t end = std::max<uint64_t>(grown.end, older.end);
    if (start < grown.start) grown.data.insert(grown.data.begin(), grown.start - start, 0);
    grown.data.resize(static_cast<size_t>(end - start + 1));
    grown.start = static_cast<uint32_t>(start);
    grown.end = static_cast<uint32_t>(end);
    const auto copy = [&](uint64_t from, uint64_t to) {  // inclusive range of older's bytes
        if (from > to) return;
        std::memcpy(grown.data.data() + (from - start), older.data.data() + (from - older.start),
                    static_cast<size_t>(to - from + 1));
    };
    if (older.start < recordStart)
        copy(older.start, std::min<uint64_t>(older.end, recordStart - 1));
    if (older.end > recordEnd) copy(std::max<uint64_t>(older.start, recordEnd + 1), older.end);
}

bool touches(const TCodeBlock& a, const TCodeBlock& b) {
    return uint64_t(a.start) <= uint64_t(b.end) + 1 && uint64_t(b.start) <= uint64_t(a.end) + 1;
}

}  // namespace

void TCodeBlockTree::absorbNeighbours(uint64_t recordStart, uint64_t recordEnd) {
    // The grown block may now reach blocks in its own subtrees (never an ancestor: the search
    // passed those without touching them). Those are the nearest ones on either side; each
    // is folded in and its node taken out, so blocks never overlap or touch.
    for (bool absorbed = true; absorbed;) {
        absorbed = false;
        for (auto* side : {&left_, &right_}) {
            if (!*side) continue;
            std::unique_ptr<TCodeBlockTree>* slot = side;
            const bool left = side == &left_;
            while (left ? (*slot)->right_ : (*slot)->left_)
                slot = left ? &(*slot)->right_ : &(*slot)->left_;
            if (!touches(*block_, *(*slot)->block_)) continue;
            std::unique_ptr<TCodeBlockTree> nearest = std::move(*slot);
            fillFromOlder(*block_, *nearest->block_, recordStart, recordEnd);
            *slot = std::move(left ? nearest->left_ : nearest->right_);
            absorbed = true;
        }
    }
}

bool TCodeBlockTree::insert(uint32_t address, const uint8_t* data, uint32_t length) {
    if (length == 0 || uint64_t(address) + length - 1 > 0xFFFFFFFFu) return false;
    TCodeBlockTree* node = this;
    while (node->block_) {
        if (mergeIntoBlock(*node->block_, address, data, length) == 0) {
            node->absorbNeighbours(address, uint64_t(address) + length - 1);
            return true;
        }
        auto& child = address < node->block_->start ? node->left_ : node->right_;
        if (!child) child = std::make_unique<TCodeBlockTree>();
        node = child.get();
    }
    node->block_ = std::make_unique<TCodeBlock>();
    node->block_->start = address;
    node->block_->end = static_cast<uint32_t>(uint64_t(address) + length - 1);
    node->block_->data.assign(data, data + length);
    return true;
}

void TCodeBlockTree::walk(const std::function<void(const TCodeBlock&)>& action) const {
    std::vector<const TCodeBlockTree*> stack;
    const TCodeBlockTree* node = this;
    while (node || !stack.empty()) {
        while (node) {
            stack.push_back(node);
            node = node->left_.get();
        }
        node = stack.back();
        stack.pop_back();
        if (node->block_) action(*node->block_);
        node = node->right_.get();
    }
}

std::vector<const TCodeBlock*> TCodeBlockTree::blocks() const {
    std::vector<const TCodeBlock*> out;
    walk([&](const TCodeBlock& b) { out.push_back(&b); });
    return out;
}

uint64_t TCodeBlockTree::totalSize() const {
    uint64_t total = 0;
    walk([&](const TCodeBlock& b) { total += b.size(); });
    return total;
}

void TCodeBlockTree::rebuild() {
    TCodeBlockTree fresh;
    walk([&](const TCodeBlock& b) {
        fresh.insert(b.start, b.data.data(), static_cast<uint32_t>(b.data.size()));
    });
    clear();
    block_ = std::move(fresh.block_);
    left_ = std::move(fresh.left_);
    right_ = std::move(fresh.right_);
}

}  // namespace cs::loader
