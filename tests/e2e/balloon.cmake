forms_e2e_test(balloon balloon.sh $<TARGET_FILE:balloon>)
