/*
 * Supplies the shared do-nothing sink, built on the first call and returned by reference to later
 * callers as well.
 */
#include "KtOutputSink.h"

namespace {

class DroppingSink final : public KtOutputSink {
 public:
  void PrintLine(std::string_view) override {}
  void PrintWarning(std::string_view) override {}
  void ShowProgress(const Progress&) override {}
};

}  // namespace

KtOutputSink::~KtOutputSink() = default;

KtOutputSink& KtOutputSink::Dropping() {
  static DroppingSink dropping;
  return dropping;
}
