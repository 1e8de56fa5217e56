#include "KXLIB/Motion/motController.h"

motController::motController(uint32_t kind) : m_kind(kind), m_value(0.0f) { m_transform.SetIdentity(); }

motController::~motController() = default;
