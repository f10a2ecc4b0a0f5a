#include "frame_sender.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zav::padmap {
namespace {

// States waiting while a send is slow. Past this many an older one whose
// presses the next still holds makes room, so no press is lost.
constexpr std::size_t kMaxPending = 64;
// Period frames waiting: the newest and the one before it, so that a move
// that lasts one period is not lost when the sender is a period late (as
// under load at a 1 ms period), while after a stall only the newest state
// and one before it go out, not a backlog.
constexpr std::ptrdiff_t kMaxPeriodFramesWaiting = 2;

bool Same(const Xbox360InputState& a, const Xbox360InputState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Dropping a state whose presses all hold in the next loses no press.
bool StillHeldIn(const Xbox360InputState& state, const Xbox360InputState& next) {
    for (std::size_t i = 0; i < std::size(state.digital); ++i) {
        if (state.digital[i] != 0 && next.digital[i] == 0) return false;
    }
    return true;
}

}  // namespace

FrameSender::FrameSender(AdapterCalls calls)
    : link_(
          [this](const std::string& text) {
              std::lock_guard lock(mutex_);
              messages_.push_back(text);
          },
          std::move(calls)) {
    thread_ = std::thread([this] { Run(); });
}

FrameSender::~FrameSender() {
    Close();
}

void FrameSender::Post(const Xbox360InputState& state, FrameKind kind) {
    {
        std::lock_guard lock(mutex_);
        // A connect leaves the console neutral: what it needs then is the
        // state as it is now, not a burst of presses from long ago.
        if (linkDown_) {
            pending_.clear();
            pending_.push_back({state, kind});
            wake_.notify_one();
            return;
        }
        const auto isPeriod = [](const Pending& pending) { return pending.kind == FrameKind::Period; };
        if (kind == FrameKind::Period) {
            // Nothing new to say.
            if (!pending_.empty() && Same(pending_.back().state, state)) return;
            if (std::count_if(pending_.begin(), pending_.end(), isPeriod) >= kMaxPeriodFramesWaiting) {
                pending_.erase(std::find_if(pending_.begin(), pending_.end(), isPeriod));
            }
        }
        if (pending_.size() >= kMaxPending) MakeRoom(state);
        pending_.push_back({state, kind});
    }
    wake_.notify_one();
}

void FrameSender::MakeRoom(const Xbox360InputState& next) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        const auto after = std::next(it);
        if (StillHeldIn(it->state, after == pending_.end() ? next : after->state)) {
            pending_.erase(it);
            return;
        }
    }
    // Every one waiting is a press the next releases: whole taps go, the
    // console gets the state as it is now.
    pending_.clear();
}

void FrameSender::PutBack(const Pending& pending) {
    if (pending.kind == FrameKind::Change || pending_.empty()) pending_.push_front(pending);
    if (!link_.Connected()) {
        linkDown_ = true;
        // Only the newest goes out once connected again.
        pending_.erase(pending_.begin(), pending_.end() - 1);
    }
}

void FrameSender::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return closing_ || !pending_.empty(); });
        if (closing_) break;
        const Pending next = pending_.front();
        pending_.pop_front();
        lock.unlock();
        const std::int32_t status = link_.Send(next.state, Clock::now());
        const Clock::time_point after = Clock::now();
        lock.lock();
        figures_.status = link_.LastStatus();
        figures_.roundTrip = link_.RoundTrip();
        figures_.confirmed = link_.Confirmed();
        figures_.failed = link_.Failed();
        if (status == STATUS_OK) {
            linkDown_ = false;
            confirmedTimes_.push_back(after);
            continue;
        }
        PutBack(next);
        // Waiting to connect again: no point trying before then.
        if (!link_.Connected()) wake_.wait_until(lock, link_.RetryAt(), [&] { return closing_; });
    }
    pending_.clear();
    lock.unlock();
    const bool released = link_.Close();
    lock.lock();
    leftReleased_ = released;
}

bool FrameSender::Close() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() || closing_) return leftReleased_;
        closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    figures_.confirmed = link_.Confirmed();
    figures_.failed = link_.Failed();
    return leftReleased_;
}

std::vector<std::string> FrameSender::TakeMessages() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
}

SenderFigures FrameSender::Figures() {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    while (!confirmedTimes_.empty() && now - confirmedTimes_.front() > std::chrono::seconds(1)) {
        confirmedTimes_.pop_front();
    }
    figures_.framesPerSecond = static_cast<double>(confirmedTimes_.size());
    return figures_;
}

}  // namespace zav::padmap
