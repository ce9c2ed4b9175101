# A configured update host that is not a plain host name stops the configure step. Each case
# configures the whole project anew, which ends at the check, long before anything is built.
set(refused_update_hosts
  "quorvel.org:8443" "quorvel.org/vantoll" "user@quorvel.org" "https://quorvel.org" "quorvel .org" ""
  "quorvel..org" "-quorvel.org" "quorvel.org." "quorvel_site.org")
string(REPEAT "a" 64 overlong_label)
list(APPEND refused_update_hosts "${overlong_label}.org")
set(case 0)
foreach(host IN LISTS refused_update_hosts)
  math(EXPR case "${case} + 1")
  set(directory "${CMAKE_CURRENT_BINARY_DIR}/refused-update-host-${case}")
  add_test(NAME "UpdateHostCheck.Refuses${case}"
    COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_SOURCE_DIR}" -B "${directory}" -G "${CMAKE_GENERATOR}"
            "-DQUORVEL_UPDATE_HOST=${host}")
  set_tests_properties("UpdateHostCheck.Refuses${case}" PROPERTIES
    # CMake wraps the message's lines anywhere between words.
    PASS_REGULAR_EXPRESSION "QUORVEL_UPDATE_HOST[ \n]+\"[^\"]*\"[ \n]+is[ \n]+not[ \n]+a[ \n]+plain[ \n]+host[ \n]+name"
    LABELS values)
endforeach()
