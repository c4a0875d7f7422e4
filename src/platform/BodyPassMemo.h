#pragma once

#include <optional>

namespace vorn {

// A box in which a view keeps a value from one rebuild of its contents to the next without that write asking for
// another rebuild: it is no observable state and emits nothing. The project list keeps its filtered projects in one,
// the generation panel its last estimate. Main thread, view code only.
template <typename T>
class BodyPassMemo {
 public:
  const std::optional<T>& stored() const { return m_stored; }
  void store(std::optional<T> value) { m_stored = std::move(value); }

 private:
  std::optional<T> m_stored;
};

}  // namespace vorn
