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

bool TCodeBlockTree::insert(uint32_t address, const uint8_t* data, uint32_t length) {
    if (length == 0 || uint64_t(address) + length - 1 > 0xFFFFFFFFu) return false;
    TCodeBlockTree* node = this;
    while (node->block_) {
        if (mergeIntoBlock(*node->block_, address, data, length) == 0) return true;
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
