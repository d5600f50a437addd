forms_e2e_test(railboard railboard.sh $<TARGET_FILE:timetable>)
