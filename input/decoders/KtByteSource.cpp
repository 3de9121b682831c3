/*
 * Defines the virtual destructor, so sources can be deleted through the base.
 */
#include "KtByteSource.h"

KtByteSource::~KtByteSource() = default;
