#pragma once
// Raises the calling thread's scheduling priority one step while the object lives, and puts it
// back after. The programming sequence runs this way so that its turnaround between a chunk's
// answer and the next chunk does not queue behind ordinary work on a busy machine. Best
// effort: where the system does not allow it the thread keeps its priority.
namespace cs::loader {

class RaisedThreadPriority {
  public:
    explicit RaisedThreadPriority(int steps = 1);
    ~RaisedThreadPriority();
    RaisedThreadPriority(const RaisedThreadPriority&) = delete;
    RaisedThreadPriority& operator=(const RaisedThreadPriority&) = delete;

  private:
    int previous_ = 0;
    bool raised_ = false;
};

}  // namespace cs::loader
