#pragma once

// The small shared views: one header each, gathered here for convenience.
#include "widgets/AgentBadge.h"
#include "widgets/Card.h"
#include "widgets/EmptyRow.h"
#include "widgets/LogoView.h"
#include "widgets/Pill.h"
#include "widgets/PortChip.h"
#include "widgets/SectionHeader.h"
#include "widgets/ServerDot.h"
