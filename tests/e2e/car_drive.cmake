forms_e2e_test(car car.sh $<TARGET_FILE:car_drive>)
