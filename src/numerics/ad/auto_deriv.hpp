#pragma once
// The whole automatic differentiation library: FUNC with its derivative order, independent
// variables and extraction, operators, functions, reductions, matrix products and selections.

#include "core/containers/strided_view.hpp"
#include "numerics/ad/ad_elementary.hpp"
#include "numerics/ad/ad_inquiry.hpp"
#include "numerics/ad/ad_matmul.hpp"
#include "numerics/ad/ad_maxmin.hpp"
#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/ad_power.hpp"
#include "numerics/ad/ad_reductions.hpp"
#include "numerics/ad/ad_sign_scale.hpp"
#include "numerics/ad/ad_two_argument.hpp"
#include "numerics/ad/ad_types.hpp"
