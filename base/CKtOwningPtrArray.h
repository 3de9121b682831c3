#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "CKtArray.h"

// A pointer array that owns the library objects its elements point to: each position gets a
// new element at construction, and the destructor destroys every non-null element once.
template <typename T>
class CKtOwningPtrArray : public CKtArray<T*> {
 public:
  template <typename MakeElement>
  CKtOwningPtrArray(uint32_t count, std::string name, MakeElement make)
      : CKtArray<T*>(count, std::move(name)) {
    try {
      for (uint32_t pos = 0; pos < count; ++pos) {
        this->SetAt(pos, make());
      }
    } catch (...) {
      // The destructor does not run for a half-built array: free the elements made so far.
      DestroyElements();
      throw;
    }
  }

  ~CKtOwningPtrArray() override { DestroyElements(); }

 private:
  void DestroyElements() {
    for (uint32_t pos = 0; pos < this->GetSize(); ++pos) {
      T* element = nullptr;
      if (this->GetAt(pos, element) == kt::kSuccess && element != nullptr) {
        delete element;
        this->SetAt(pos, nullptr);
      }
    }
  }
};
