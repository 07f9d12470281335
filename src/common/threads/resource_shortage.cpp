/*
 * Keeps one note for the whole process of the first resource that could not be had, and turns
 * exceptions into that note. A body started by StartNotingShortage runs under RunNotingShortage on
 * its new thread, so what it throws is noted there and can be read later through NotedShortage as
 * a Status.
 */
#include "common/threads/resource_shortage.h"

#include <atomic>
#include <new>
#include <system_error>
#include <utility>

namespace tallowick {

namespace {

std::atomic<ResourceShortage> notedShortage{ResourceShortage::none};

}  // namespace

void NoteResourceShortage(ResourceShortage shortage) {
  ResourceShortage none = ResourceShortage::none;
  // Succeeds only while the note is still `none`, in one atomic step, so that two threads failing
  // together cannot overwrite each other.
  notedShortage.compare_exchange_strong(none, shortage);
}

ResourceShortage NotedResourceShortage() { return notedShortage.load(); }

Status NotedShortage() {
  switch (NotedResourceShortage()) {
    case ResourceShortage::none:
      break;
    case ResourceShortage::memory:
      return Status{Failure::noMemory};
    case ResourceShortage::thread:
      return Status{Failure::noThread};
    case ResourceShortage::other:
      return Status{Failure::unexpected};
  }
  return Status{};
}

void ClearResourceShortage() { notedShortage.store(ResourceShortage::none); }

bool RunNotingShortage(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::bad_alloc&) {
    NoteResourceShortage(ResourceShortage::memory);
  } catch (const std::system_error& error) {
    // What threads, locks and condition variables throw; the first is the
    // one a limit of the system makes.
    NoteResourceShortage(error.code() == std::errc::resource_unavailable_try_again
                             ? ResourceShortage::thread
                             : ResourceShortage::other);
  } catch (const std::exception&) {
    NoteResourceShortage(ResourceShortage::other);
  }
  return false;
}

bool StartNotingShortage(Thread& thread, ThreadStack stack, std::function<void()> body) {
  return RunNotingShortage([&thread, stack, &body] {
    // The outer guard catches a failed start on the calling thread, the inner one what `work`
    // throws on the new thread, which the outer cannot see.
    thread = Thread(stack, [work = std::move(body)] { RunNotingShortage(work); });
  });
}

}  // namespace tallowick
