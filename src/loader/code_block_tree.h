#pragma once
// The image in memory: contiguous code blocks in an unbalanced binary search tree keyed by
// block start. Records are merged into blocks while the file is read; blocks never overlap or
// touch, and where records overlap the later record's bytes win. A rebuild at the end re-links
// the blocks in ascending order.
//
// Every operation walks the tree without recursion: an image whose records come in descending
// order builds a chain as deep as the number of blocks.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cs::loader {

struct TCodeBlock {
    uint32_t start = 0;
    uint32_t end = 0;  // address of the last byte, inclusive
    std::vector<uint8_t> data;

    uint64_t size() const { return uint64_t(end) - start + 1; }
};

// Merges bytes into a block. 0 when merged, -1 when the bytes neither overlap nor touch it.
// Where bytes overlap, the merged bytes replace the block's. length must be at least 1 and
// address + length - 1 must not pass 0xFFFFFFFF.
int mergeIntoBlock(TCodeBlock& block, uint32_t address, const uint8_t* data, uint32_t length);

class TCodeBlockTree {
  public:
    TCodeBlockTree() = default;
    ~TCodeBlockTree();
    TCodeBlockTree(const TCodeBlockTree&) = delete;
    TCodeBlockTree& operator=(const TCodeBlockTree&) = delete;

    // Adds bytes, merging into the first block on the search path that they touch or overlap,
    // and folding in any other block that the grown block then overlaps or touches.
    // Empty data and ranges that would pass the end of the 32-bit address space are refused
    // (false).
    bool insert(uint32_t address, const uint8_t* data, uint32_t length);
    // Re-inserts every block in ascending address order into a fresh tree and takes over its
    // contents, so blocks that grew into each other become one; this node stays the root.
    void rebuild();
    // Sum of the sizes of all blocks.
    uint64_t totalSize() const;
    // Left subtree, own block, right subtree.
    void walk(const std::function<void(const TCodeBlock&)>& action) const;
    // The blocks in ascending order (pointers into this tree).
    std::vector<const TCodeBlock*> blocks() const;
    bool empty() const { return !block_; }

    const TCodeBlock* block() const { return block_.get(); }
    const TCodeBlockTree* left() const { return left_.get(); }
    const TCodeBlockTree* right() const { return right_.get(); }

  private:
    void clear();
    // Folds into this node's block the blocks of its subtrees that the record just merged in
    // made it overlap or touch.
    void absorbNeighbours(uint64_t recordStart, uint64_t recordEnd);

    std::unique_ptr<TCodeBlock> block_;
    std::unique_ptr<TCodeBlockTree> left_;
    std::unique_ptr<TCodeBlockTree> right_;
};

}  // namespace cs::loader
