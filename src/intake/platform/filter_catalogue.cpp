#include "intake/platform/filter_catalogue.h"

namespace tallowick {

HRESULT MakeFileSource(const std::string&, std::shared_ptr<BaseFilter>*) { return VFW_E_NOT_FOUND; }

std::vector<CandidateFilter> FiltersTaking(const MediaType&) { return {}; }

}  // namespace tallowick
