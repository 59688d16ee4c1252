# Flags shared by every target of the project.
add_library(dv_common INTERFACE)
target_compile_features(dv_common INTERFACE cxx_std_20)
target_compile_options(dv_common INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra>)
target_compile_definitions(dv_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_USE_QSTRINGBUILDER
  QT_NO_FOREACH
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
