/*
 * Keeps one cancelled flag and an ID-ordered map of callbacks in a state that copies of a token
 * share. cancel() sets the flag, empties the map and runs what it held; onCancel() adds to the map
 * or, once the flag is set, calls straight away. Registrations hold the state weakly, so they
 * don't prolong it.
 */
#include "platform/CancellationToken.h"

#include "platform/MainThread.h"

namespace vorn {

struct CancellationToken::Registration::State {
  bool cancelled = false;
  int nextID = 0;
  std::map<int, std::function<void()>> callbacks;
};

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    // The callback held until now is dropped before the other one is taken over. lock() gives
    // nothing for an empty registration or once the state is gone.
    if (const auto state = m_state.lock()) state->callbacks.erase(m_id);
    m_state = std::exchange(other.m_state, {});
    m_id = std::exchange(other.m_id, -1);
  }
  return *this;
}

CancellationToken::Registration::~Registration() {
  if (const auto state = m_state.lock()) state->callbacks.erase(m_id);
}

CancellationToken::CancellationToken() : m_state(std::make_shared<Registration::State>()) {}

void CancellationToken::cancel() const {
  assertMainThread();
  // The state outlives the callbacks even when one of them drops the last other copy of the token.
  const std::shared_ptr<Registration::State> state = m_state;
  if (state->cancelled) return;
  // Set before the callbacks run, so a nested cancel() returns at once and a nested onCancel()
  // calls back immediately.
  state->cancelled = true;
  // Taken out first: a callback may resume work that destroys its registration or registers another.
  const std::map<int, std::function<void()>> callbacks = std::exchange(state->callbacks, {});
  for (const auto& [id, callback] : callbacks) callback();
}

bool CancellationToken::isCancelled() const { return m_state->cancelled; }

void CancellationToken::throwIfCancelled() const {
  if (m_state->cancelled) throw OperationCancelled();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const {
  assertMainThread();
  if (m_state->cancelled) {
    callback();
    return {};
  }
  const int id = m_state->nextID++;
  m_state->callbacks.emplace(id, std::move(callback));
  return Registration(m_state, id);
}

bool isOperationCancelled(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const OperationCancelled&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace vorn
