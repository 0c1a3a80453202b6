// LLVM's runtime (libc++abi).
#include "dialect.hpp"

namespace tavik::detail {

demangle_dialect const runtime_dialect = {
    /*nullptr_type=*/"std::nullptr_t",
    /*return_type_of_local_function=*/true,
    /*braced_closures=*/false,
    /*blank_before_member_array_pointer=*/false,
    /*noexcept_first=*/false,
    /*blank_after_every_return_type=*/true,
    /*qualifiers_before_return_type=*/false,
    /*blank_before_bounds_by_character=*/true,
    /*nested_packs=*/false,
    /*unnamed_type_alone_is_candidate=*/false,
    /*template_params_when_printed=*/false,
    /*closure_parameters_take_modifiers=*/false,
};

}  // namespace tavik::detail
