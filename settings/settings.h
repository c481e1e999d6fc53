// The print settings model in one include: the settings record, its tables,
// validation and layout geometry.
#pragma once
#include "settings/capability.h"
#include "settings/convert.h"
#include "settings/describe.h"
#include "settings/forms.h"
#include "settings/layout.h"
#include "settings/metric.h"
#include "settings/paper_geometry.h"
#include "settings/record.h"
#include "settings/tables.h"
#include "settings/validate.h"
