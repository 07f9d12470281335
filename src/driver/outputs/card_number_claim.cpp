/*
 * Turns a card number into a file that is created exclusively and then locked, and frees the
 * number by deleting that file. Claim repeats create, clear a stale leftover and take the lock
 * until one round succeeds; only then are path_ and identity_ set, which Release needs to delete
 * the right file.
 */
#include "driver/outputs/card_number_claim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "common/files/owned_file.h"

namespace tallowick {
namespace {

constexpr char claimMark[] = ".tallowick-number-";
constexpr size_t claimDigits = 4;
// A claim that is found and taken again and again by others is given up on.
constexpr int claimAttempts = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string ClaimName(int number) {
  std::string digits = std::to_string(number);
  // Pads to four digits, so 14 gives "0014"; the min keeps the count of zeros from wrapping round
  // when a number has more digits.
  return claimMark + std::string(claimDigits - std::min(digits.size(), claimDigits), '0') + digits;
}

}  // namespace

CardNumberClaim::~CardNumberClaim() { Release(); }

CardNumberClaim::CardNumberClaim(CardNumberClaim&& other) noexcept
    : path_(std::move(other.path_)), identity_(other.identity_), file_(std::move(other.file_)) {}

CardNumberClaim& CardNumberClaim::operator=(CardNumberClaim&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    identity_ = other.identity_;
    file_ = std::move(other.file_);
  }
  return *this;
}

CardNumberClaim::Result CardNumberClaim::Claim(const std::string& folder, int number) {
  Release();
  const std::string path =
      (folder.empty() || folder.back() == '/' ? folder : folder + "/") + ClaimName(number);
  for (int attempt = 0; attempt < claimAttempts; ++attempt) {
    if (!file_) file_ = std::make_unique<OutputFile>();
    if (!file_->CreateExclusive(path)) {
      errno = file_->lastError();
      if (errno != EEXIST) return Result::Failed;
      // One that nobody holds is tried again.
      if (RemoveWhenStale(path)) continue;
      return Result::Taken;
    }
    struct stat status {};
    // The identity is read from the open descriptor, so it is that of the file just made, whatever
    // the name leads to by now.
    const bool own = fstat(file_->descriptor(), &status) == 0 &&
                     TakeAsOwn(file_->descriptor(), path, {status.st_dev, status.st_ino});
    if (!own) {
      // Taken for a stale one and removed meanwhile: made again.
      file_->Close();
      continue;
    }
    path_ = path;
    identity_ = {status.st_dev, status.st_ino};
    return Result::Claimed;
  }
  return Result::Taken;
}

void CardNumberClaim::Release() {
  if (!held()) return;
  // Deleted while still locked: closed first, the file could pass for stale, and another
  // converter's new claim under this name could be the one deleted.
  if (NameLeadsTo(path_, identity_)) unlink(path_.c_str());
  file_->Close();
  path_.clear();
}

bool CardNumberClaim::IsClaimName(const std::string& name) {
  // The size of the array counts its closing zero byte, which no name holds.
  const size_t mark = sizeof claimMark - 1;
  if (name.size() != mark + claimDigits || name.compare(0, mark, claimMark) != 0) return false;
  for (size_t index = mark; index < name.size(); ++index) {
    if (!IsDigit(name[index])) return false;
  }
  return true;
}

}  // namespace tallowick
