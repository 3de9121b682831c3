#include "KtOutputSink.h"

namespace {

class DroppingSink final : public KtOutputSink {
 public:
  void PrintLine(std::string_view) override {}
  void PrintWarning(std::string_view) override {}
  void ShowProgress(const Progress&) override {}
};

KtOutputSink* installed = nullptr;

}  // namespace

KtOutputSink::~KtOutputSink() = default;

KtOutputSink& KtOutputSink::Current() {
  static DroppingSink dropping;
  return installed != nullptr ? *installed : dropping;
}

KtOutputSink::Scope::Scope(KtOutputSink& sink) : previous_(installed) { installed = &sink; }

KtOutputSink::Scope::~Scope() { installed = previous_; }
