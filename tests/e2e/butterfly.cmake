forms_e2e_test(wingle wingle.sh $<TARGET_FILE:butterfly>)
