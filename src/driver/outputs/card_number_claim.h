// A DCF number claimed in a folder of a camera's card for the outputs of one
// run, so that two converters writing onto one card at once never give one
// number twice, whatever the prefixes of their names: the claim is a file
// named after the number alone (".tallowick-number-0014"), made only where
// none is (O_EXCL) and held by an exclusive flock while the run lives. The
// number counts as taken while the claim is there; the run puts its outputs
// in place before it lets the claim go, so that a converter that claims the
// number after it finds the outputs. A claim that nobody holds was left by
// a converter that died, and goes when it is met.
#pragma once

#include <memory>
#include <string>

#include "common/files/file_identity.h"
#include "common/files/output_file.h"

namespace tallowick {

class CardNumberClaim {
 public:
  enum class Result {
    Claimed,  // the number is this object's
    Taken,    // a living converter holds it
    Failed,   // the folder takes no new file: `errno` says why
  };

  CardNumberClaim() = default;
  // Lets the claim go.
  ~CardNumberClaim();
  CardNumberClaim(CardNumberClaim&& other) noexcept;
  CardNumberClaim& operator=(CardNumberClaim&& other) noexcept;
  CardNumberClaim(const CardNumberClaim&) = delete;
  CardNumberClaim& operator=(const CardNumberClaim&) = delete;

  // Claims `number` (1 to 9999) in the DCF folder `folder`, letting go of
  // any claim held before; a claim of it that nobody holds is removed first.
  Result Claim(const std::string& folder, int number);
  // Removes the claim's file, if its name still leads to it, and closes it.
  void Release();
  bool held() const { return file_ && file_->IsOpen(); }

  // Whether `name` is the name of a claim, of any number.
  static bool IsClaimName(const std::string& name);

 private:
  std::string path_;
  FileIdentity identity_;
  // Open, and locked, while the claim is held.
  std::unique_ptr<OutputFile> file_;
};

}  // namespace tallowick
