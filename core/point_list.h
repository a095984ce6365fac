// The point list: confirmed point lines, oldest first.
#pragma once

#include <string>
#include <vector>

namespace vemora {

class PointList {
 public:
  void Append(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }

  // Every line followed by CR LF, the last one included; "" for no lines.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace vemora
