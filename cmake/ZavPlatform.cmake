# Which platform backend the build uses.
if(WIN32)
  set(ZAV_PLATFORM win32)
else()
  set(ZAV_PLATFORM linux)
endif()
