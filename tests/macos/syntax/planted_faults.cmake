# Faults planted, one at a time, in a copy of the macOS sources, each of which a syntax pass must
# refuse: what each pass is there to catch, checked so that neither can be loosened (ARC left off,
# a stub that takes nil where Apple's header does not) without a test failing.
#   check-arc.sh (Objective-C++ under ARC, C++ as C++, against the stubs with Apple's signatures)
#     catches what only a Mac's compiler would refuse: a missing __bridge, nil where Apple's header
#     takes none, reference counting by hand, an API Apple lacks (GNUstep's own), a framework not
#     imported, Objective-C in a C++ source.
#   check.sh (against GNUstep's own headers) catches a wrong selector or argument type that the
#     stubs were made to repeat: for the classes GNUstep has, its headers are a second opinion,
#     written by others, on the declarations the stubs copy by hand.
# tests/macos/syntax/CMakeLists.txt includes this file for the table and makes one test of each
# case; a test runs: cmake -DCASE=<name> -DSOURCE_DIR=<the project's root> -DWORK_DIR=<a folder
# of its own> "-DFLAGS=<the flags the file is checked with>" -P planted_faults.cmake

# Each case: the passes that must refuse it, the file and the text it replaces (and, for a fault
# the stubs repeat, a second edit), and a regular expression the refusal must match.
set(planted_fault_cases
  bridge_removed nil_for_nonnull nil_for_nonnull_cf manual_reference_counting selector_apple_lacks
  appkit_not_imported objective_c_in_cc wrong_selector selector_repeated_in_stub
  argument_type_repeated_in_stub)

set(bridge_removed_passes check-arc.sh)
set(bridge_removed_file platform/macos/macos_probe_services.mm)
set(bridge_removed_old [=[(__bridge NSString*)ref]=])
set(bridge_removed_new [=[(NSString*)ref]=])
set(bridge_removed_expect [=[requires a bridged cast]=])

set(nil_for_nonnull_passes check-arc.sh)
set(nil_for_nonnull_file platform/macos/macos_workspace.mm)
set(nil_for_nonnull_old [=[openApplicationAtURL:url]=])
set(nil_for_nonnull_new [=[openApplicationAtURL:nil]=])
set(nil_for_nonnull_expect [=[null passed to a callee that requires a non-null argument]=])

set(nil_for_nonnull_cf_passes check-arc.sh)
set(nil_for_nonnull_cf_file tests/macos/backend_facts.cc)
set(nil_for_nonnull_cf_old [=[CFBundleCreate(kCFAllocatorDefault, url)]=])
set(nil_for_nonnull_cf_new [=[CFBundleCreate(kCFAllocatorDefault, nullptr)]=])
set(nil_for_nonnull_cf_expect [=[null passed to a callee that requires a non-null argument]=])

set(manual_reference_counting_passes check-arc.sh)
set(manual_reference_counting_file platform/macos/macos_text.mm)
set(manual_reference_counting_old [=[return [[NSString alloc] initWithCharacters:units.data() length:units.size()]]=])
set(manual_reference_counting_new [=[return [[[NSString alloc] initWithCharacters:units.data() length:units.size()] autorelease]]=])
set(manual_reference_counting_expect [=['autorelease']=])

set(selector_apple_lacks_passes check-arc.sh)
set(selector_apple_lacks_file platform/macos/macos_bundles.mm)
set(selector_apple_lacks_old [=[utf8(text.pathExtension)]=])
set(selector_apple_lacks_new [=[utf8([text stringByTrimmingSpaces])]=])
set(selector_apple_lacks_expect [=[declares the selector 'stringByTrimmingSpaces']=])

set(appkit_not_imported_passes check-arc.sh)
set(appkit_not_imported_file platform/macos/macos_workspace.mm)
set(appkit_not_imported_old [=[#import <AppKit/AppKit.h>]=])
set(appkit_not_imported_new [=[#import <Foundation/Foundation.h>]=])
set(appkit_not_imported_expect [=[unknown type name 'NSWorkspaceOpenConfiguration']=])

set(objective_c_in_cc_passes check-arc.sh)
set(objective_c_in_cc_file tests/macos/backend_facts.cc)
set(objective_c_in_cc_old [=[text += "(none)"]=])
set(objective_c_in_cc_new [=[text += [@"(none)" UTF8String]]=])
set(objective_c_in_cc_expect [=[backend_facts\.cc:[0-9]+:[0-9]+: error:]=])

set(wrong_selector_passes check.sh check-arc.sh)
set(wrong_selector_file platform/macos/macos_run_loop.mm)
set(wrong_selector_old [=[[timers() addObject:timer]]=])
set(wrong_selector_new [=[[timers() setObject:timer forKey:@"timer"]]=])
set(wrong_selector_expect [=[setObject:forKey:]=])

set(selector_repeated_in_stub_passes check.sh)
set(selector_repeated_in_stub_file platform/macos/macos_bundles.mm)
set(selector_repeated_in_stub_old [=[[bundle_ objectForInfoDictionaryKey:name]]=])
set(selector_repeated_in_stub_new [=[[bundle_ localizedObjectForInfoDictionaryKey:name]]=])
set(selector_repeated_in_stub_file2 tests/macos/syntax/arc/Foundation/Foundation.h)
set(selector_repeated_in_stub_old2 [=[- (nullable id)objectForInfoDictionaryKey:(NSString*)key]=])
set(selector_repeated_in_stub_new2 [=[- (nullable id)localizedObjectForInfoDictionaryKey:(NSString*)key]=])
set(selector_repeated_in_stub_expect [=[method '-localizedObjectForInfoDictionaryKey:' not found]=])

set(argument_type_repeated_in_stub_passes check.sh)
set(argument_type_repeated_in_stub_file platform/macos/macos_bundles.mm)
set(argument_type_repeated_in_stub_old [=[[bundle_ objectForInfoDictionaryKey:name]]=])
set(argument_type_repeated_in_stub_new [=[[bundle_ objectForInfoDictionaryKey:key.c_str()]]=])
set(argument_type_repeated_in_stub_file2 tests/macos/syntax/arc/Foundation/Foundation.h)
set(argument_type_repeated_in_stub_old2 [=[objectForInfoDictionaryKey:(NSString*)key]=])
set(argument_type_repeated_in_stub_new2 [=[objectForInfoDictionaryKey:(const char*)key]=])
set(argument_type_repeated_in_stub_expect [=[parameter of type 'NSString \*' with an rvalue of type 'const char \*']=])

if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()  # included for the table
endif()

if(NOT DEFINED ${CASE}_passes OR NOT SOURCE_DIR OR NOT WORK_DIR)
  message(FATAL_ERROR "usage: cmake -DCASE=<one of: ${planted_fault_cases}> -DSOURCE_DIR=<root> -DWORK_DIR=<folder> [-DFLAGS=<flags>] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

# Replaces the first `old` in WORK_DIR/`file` with `new`; the table is out of step when the file no
# longer holds `old`.
function(plant file old new)
  file(READ ${WORK_DIR}/${file} text)
  string(FIND "${text}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the table is out of step: ${file} holds no \"${old}\"")
  endif()
  string(LENGTH "${old}" length)
  string(SUBSTRING "${text}" 0 ${at} before)
  math(EXPR after_at "${at} + ${length}")
  string(SUBSTRING "${text}" ${after_at} -1 after)
  file(WRITE ${WORK_DIR}/${file} "${before}${new}${after}")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
foreach(folder common launch probe platform tests)
  file(COPY ${SOURCE_DIR}/${folder} DESTINATION ${WORK_DIR})
endforeach()
plant(${${CASE}_file} "${${CASE}_old}" "${${CASE}_new}")
if(DEFINED ${CASE}_file2)
  plant(${${CASE}_file2} "${${CASE}_old2}" "${${CASE}_new2}")
endif()

set(failed "")
foreach(pass IN LISTS ${CASE}_passes)
  # The copy's own scripts, so that they read the copy's stubs.
  execute_process(
    COMMAND ${WORK_DIR}/tests/macos/syntax/${pass} ${WORK_DIR} ${WORK_DIR}/${${CASE}_file}
      ${FLAGS}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    list(APPEND failed "${pass} let it through")
  elseif(NOT output MATCHES "${${CASE}_expect}")
    message("${output}")
    list(APPEND failed "${pass} refused it, but not with: ${${CASE}_expect}")
  else()
    message("${pass} refused it: ${CMAKE_MATCH_0}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failed)
  list(JOIN failed "; " text)
  message(FATAL_ERROR "${CASE}: ${text}")
endif()
