# Fails when program code writes a notification or a pushed method with a count of its own
# instead of going through muiNotify/muiPush, which count their words.
file(GLOB_RECURSE sources ${SOURCE_DIR}/core/*.cpp ${SOURCE_DIR}/core/*.h ${SOURCE_DIR}/workspace/*.cpp
     ${SOURCE_DIR}/workspace/*.h ${SOURCE_DIR}/bars/*.cpp ${SOURCE_DIR}/bars/*.h ${SOURCE_DIR}/prefs/*.cpp
     ${SOURCE_DIR}/prefs/*.h ${SOURCE_DIR}/dock/*.cpp ${SOURCE_DIR}/dock/*.h)
set(found "")
foreach(f ${sources})
  file(STRINGS ${f} lines REGEX "MUIM_Notify[ \t]*,|MUIM_Application_PushMethod[ \t]*,")
  if(lines)
    string(APPEND found "${f}: ${lines}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "Counted by hand; use muiNotify, muiNotifyPush or muiPush:\n${found}")
endif()
