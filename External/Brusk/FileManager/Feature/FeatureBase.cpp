/*
 * Defines the feature base's virtual destructor out of line, with default behaviour.
 */
#include "External/Brusk/FileManager/Feature/FeatureBase.h"

namespace Brusk::FileManager::Feature
{
CFeatureBase::~CFeatureBase() = default;
}  // namespace Brusk::FileManager::Feature
